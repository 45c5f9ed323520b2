// Written field by field, because ld and objcopy set flags and order symbols in their own way.
//
//     file header, program header, zeros   up to SEGMENT_OFFSET
//     .text                                the loader image
//     .symtab .strtab .shstrtab            from the next multiple of 4
//     section headers                      from the next multiple of 4

#include "image/boot_elf.h"

#include <elf.h>

#include <string_view>

#include "include/memory_map.h"

namespace {

using namespace std::string_view_literals;

constexpr uint32_t SEGMENT_OFFSET = 0x1000;

constexpr auto STRTAB_NAMES =
    "\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0_binary_loader_bin_end\0"sv;
constexpr auto SHSTRTAB_NAMES = "\0.symtab\0.strtab\0.shstrtab\0.text\0"sv;

enum section_index : uint16_t { TEXT = 1, SYMTAB, STRTAB, SHSTRTAB, SECTION_COUNT };

constexpr uint32_t name_in(std::string_view table, std::string_view name) {
    return static_cast<uint32_t>(table.find(name));
}

struct big_endian_file {
    bytes content;

    // Each field in the width of its type.
    template <typename... Fields>
    void put(Fields... fields) {
        const auto put_one = [this](uint32_t field, size_t width) {
            while (width-- > 0) {
                content.push_back(static_cast<uint8_t>(field >> 8 * width));
            }
        };
        (put_one(fields, sizeof fields), ...);
    }

    void put_bytes(const auto& run) { content.insert(content.end(), run.begin(), run.end()); }
    void pad_to(uint32_t offset) { content.resize(offset); }
};

}  // namespace

bytes wrap_in_boot_elf(const bytes& image) {
    const auto size = static_cast<uint32_t>(image.size());

    constexpr uint8_t LOCAL = ELF32_ST_INFO(STB_LOCAL, STT_SECTION);
    constexpr uint8_t GLOBAL = ELF32_ST_INFO(STB_GLOBAL, STT_NOTYPE);
    constexpr uint32_t FIRST_GLOBAL = 2;
    const Elf32_Sym symbols[] = {
        // name, value, size, info, other, section
        {},
        {0, IMAGE_LOAD_ADDR, 0, LOCAL, 0, TEXT},
        {name_in(STRTAB_NAMES, "startup"), IMAGE_LOAD_ADDR, 0, GLOBAL, 0, TEXT},
        {name_in(STRTAB_NAMES, "_binary_loader_bin_size"), size, 0, GLOBAL, 0, SHN_ABS},
        {name_in(STRTAB_NAMES, "_binary_loader_bin_start"), IMAGE_LOAD_ADDR, 0, GLOBAL, 0, TEXT},
        {name_in(STRTAB_NAMES, "_binary_loader_bin_end"), IMAGE_LOAD_ADDR + size, 0, GLOBAL, 0,
         TEXT},
    };

    const uint32_t symtab_offset = WORD_ALIGNED(SEGMENT_OFFSET + size);
    const uint32_t strtab_offset = symtab_offset + uint32_t{sizeof symbols};
    const uint32_t shstrtab_offset = strtab_offset + uint32_t{STRTAB_NAMES.size()};
    const Elf32_Shdr sections[SECTION_COUNT] = {
        // name, type, flags, address, offset, size, link, info, alignment, entry size
        {},
        {name_in(SHSTRTAB_NAMES, ".text"), SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, IMAGE_LOAD_ADDR,
         SEGMENT_OFFSET, size, 0, 0, 1, 0},
        {name_in(SHSTRTAB_NAMES, ".symtab"), SHT_SYMTAB, 0, 0, symtab_offset, sizeof symbols,
         STRTAB, FIRST_GLOBAL, 4, sizeof(Elf32_Sym)},
        {name_in(SHSTRTAB_NAMES, ".strtab"), SHT_STRTAB, 0, 0, strtab_offset, STRTAB_NAMES.size(),
         0, 0, 1, 0},
        {name_in(SHSTRTAB_NAMES, ".shstrtab"), SHT_STRTAB, 0, 0, shstrtab_offset,
         SHSTRTAB_NAMES.size(), 0, 0, 1, 0},
    };

    const Elf32_Ehdr e{
        .e_ident = {ELFMAG0, ELFMAG1, ELFMAG2, ELFMAG3, ELFCLASS32, ELFDATA2MSB, EV_CURRENT},
        .e_type = ET_EXEC,
        .e_machine = EM_MIPS,
        .e_version = EV_CURRENT,
        .e_entry = IMAGE_LOAD_ADDR,
        .e_phoff = sizeof(Elf32_Ehdr),
        .e_shoff = WORD_ALIGNED(shstrtab_offset + uint32_t{SHSTRTAB_NAMES.size()}),
        .e_flags = 0,
        .e_ehsize = sizeof(Elf32_Ehdr),
        .e_phentsize = sizeof(Elf32_Phdr),
        .e_phnum = 1,
        .e_shentsize = sizeof(Elf32_Shdr),
        .e_shnum = SECTION_COUNT,
        .e_shstrndx = SHSTRTAB,
    };
    const Elf32_Phdr p{
        .p_type = PT_LOAD,
        .p_offset = SEGMENT_OFFSET,
        .p_vaddr = IMAGE_LOAD_ADDR,
        .p_paddr = IMAGE_LOAD_ADDR,
        .p_filesz = size,
        .p_memsz = size,
        .p_flags = PF_R | PF_X,
        .p_align = SEGMENT_OFFSET,
    };

    big_endian_file file{bytes(std::begin(e.e_ident), std::end(e.e_ident))};
    file.put(e.e_type, e.e_machine, e.e_version, e.e_entry, e.e_phoff, e.e_shoff, e.e_flags,
             e.e_ehsize, e.e_phentsize, e.e_phnum, e.e_shentsize, e.e_shnum, e.e_shstrndx);
    file.put(p.p_type, p.p_offset, p.p_vaddr, p.p_paddr, p.p_filesz, p.p_memsz, p.p_flags,
             p.p_align);
    file.pad_to(SEGMENT_OFFSET);
    file.put_bytes(image);
    file.pad_to(symtab_offset);
    for (const Elf32_Sym& s : symbols) {
        file.put(s.st_name, s.st_value, s.st_size, s.st_info, s.st_other, s.st_shndx);
    }
    file.put_bytes(STRTAB_NAMES);
    file.put_bytes(SHSTRTAB_NAMES);
    file.pad_to(e.e_shoff);
    for (const Elf32_Shdr& s : sections) {
        file.put(s.sh_name, s.sh_type, s.sh_flags, s.sh_addr, s.sh_offset, s.sh_size, s.sh_link,
                 s.sh_info, s.sh_addralign, s.sh_entsize);
    }
    return file.content;
}
