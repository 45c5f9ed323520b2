define HELP
make image KERNEL=path/to/vmlinux.bin [OUT=build] [RAM_MIB=32]
                      write boot.elf, loader and loader.elf into OUT
make boot [KERNEL=...]
                      boot a demo kernel, or yours, on an emulated board
make boot-linux       build a small Linux and boot it on QEMU
make bench            count what booting that Linux costs
make test             run every test
make test-quick       every test but the Linux boot
make fuzz [FUZZ_SECONDS=300]
                      feed the decoder made-up payloads
make lint             check the sources with clang-format and clang-tidy
make                  build the loader and the image tool
make clean            remove build/

V=1                   show the commands
CROSS_COMPILE=PREFIX  use another MIPS toolchain than mips-linux-gnu-

`make` and `make image` install nothing. The commands that boot, test and check install the
Debian packages that they miss; packages.txt lists them.
endef

# KERNEL and OUT come from the command line only: other builds leave these names in the environment.
KERNEL         =
OUT            = build
RAM_MIB       ?= 32
CROSS_COMPILE ?= mips-linux-gnu-
export CROSS_COMPILE CXX

# What the user typed reaches the recipes unexpanded and through the environment, so that neither
# make nor the shell reads anything into a path.
override KERNEL  := $(value KERNEL)
override OUT     := $(value OUT)
override RAM_MIB := $(value RAM_MIB)
export KERNEL OUT RAM_MIB

MAKEFLAGS += --no-builtin-rules --no-print-directory
.DELETE_ON_ERROR:
.PHONY: all image help clean packages

# A recipe opens with `step`, which makes the target's folder and prints one short line.
Q    = $(if $(filter 1,$(V)),,@)
step = @mkdir -p $(@D) $(if $(Q),&& printf '  %-6s %s\n' $(1) $@)

# The objects that the sources $(2) give in build/$(1).
objects = $(patsubst %,build/$(1)/%.o,$(basename $(2)))

# ---- Commands ------------------------------------------------------------------------------------

MAKE_IMAGE = build/host/make-image build/target

all: build/host/make-image build/target/loader.a build/target/loader.ld build/target/loader.map

image: all
	$(Q)$(MAKE_IMAGE) "$$KERNEL" "$$OUT" "$$RAM_MIB"

help: export TEXT = $(HELP)
help:
	@echo "$$TEXT"

clean:
	$(Q)rm -rf build

ifneq ($(filter clean,$(MAKECMDGOALS)),)
.NOTPARALLEL:
endif

# Everything that is built waits for this. A command that lists groups of packages.txt in
# NEEDS_<command> installs what it misses; the others only name it.
NEEDS = $(strip $(foreach goal,$(MAKECMDGOALS),$(NEEDS_$(goal))))
packages:
	$(Q)scripts/packages $(if $(NEEDS),install,check) image $(NEEDS)

# ---- The loader ----------------------------------------------------------------------------------

CONSOLE = console/write.cpp console/format_number.cpp console/print.cpp
LZMA    = lzma/header.cpp lzma/unpack.cpp
LOGIC   = boot/boot_sequence.cpp $(CONSOLE) $(LZMA)

# The prefix map keeps this folder's path out of the output.
COMMON_FLAGS = -I. -g -fdebug-prefix-map="$$PWD"=. \
               -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion -Werror

# No library, no floating point, and nothing that goes through gp, which is the firmware's.
TARGET_FLAGS    = $(COMMON_FLAGS) -Iplatform/mips -EB -march=mips32r2 -mabi=32 -msoft-float \
                  -ffreestanding -fno-pic -mno-abicalls -G0 -Wa,--no-pad-sections
TARGET_CXXFLAGS = $(TARGET_FLAGS) -std=c++20 -fno-exceptions -fno-rtti

CODEGEN  = -Os -ffixed-gp -fno-stack-protector -fno-asynchronous-unwind-tables \
           -mno-check-zero-division -mno-branch-likely
# Loops stay as written. Rewritten, they grow, or become calls to memset and strlen.
CODEGEN += -fno-tree-loop-optimize
# The read-only data is the texts alone: no tables, and no tails shared between them.
CODEGEN += -fno-jump-tables -fno-tree-switch-conversion -fno-merge-constants

# The boot's time is spent here; `make bench` shows what a change does. Scheduling before register
# allocation would spill the decoder's state, sinking would add a jump to every other bit, and
# copying blocks of more than four instructions to save a jump only costs size.
build/target/lzma/unpack.o: CODEGEN += -O2 -fno-schedule-insns -fno-tree-sink \
                                       --param=max-grow-copy-bb-insns=4

# The kernel receives these as the firmware left them; see kernel_enter.
build/target/boot/boot_sequence.o: CODEGEN += $(addprefix -ffixed-,s0 s1 s2 s3 s4 s5 s6 s7 fp)

# Changes with CROSS_COMPILE, so that the objects of two toolchains never mix.
build/target/toolchain: packages
	@mkdir -p $(@D) && echo "$$CROSS_COMPILE" | cmp -s - $@ || echo "$$CROSS_COMPILE" >$@

build/target/%.o: %.cpp build/target/toolchain Makefile
	$(call step,CXX)
	$(Q)$(CROSS_COMPILE)g++ $(TARGET_CXXFLAGS) $(CODEGEN) -MMD -MP -c $< -o $@

build/target/%.o: %.S build/target/toolchain Makefile
	$(call step,AS)
	$(Q)$(CROSS_COMPILE)g++ $(TARGET_FLAGS) -Wa,--fatal-warnings -MMD -MP -c $< -o $@

# A linker script goes through the preprocessor, to read the memory map.
define preprocess
	$(call step,CPP)
	$(Q)$(CROSS_COMPILE)g++ -I. -E -P -undef -x c $< -o $@
endef

build/target/loader.ld: boot/loader.ld.S include/memory_map.h build/target/toolchain Makefile
	$(preprocess)

build/target/loader.a: $(call objects,target,boot/startup.S $(LOGIC))
	$(call step,AR)
	$(Q)rm -f $@ && $(CROSS_COMPILE)ar rcsD $@ $^

# A link without a payload. It tries the layout early, and its map holds for every image's code.
build/target/loader.map: build/target/loader.ld build/target/loader.a
	$(call step,LD)
	$(Q)$(CROSS_COMPILE)ld -EB --fatal-warnings -Map $@ --whole-archive -T $^ -o $(@D)/empty.elf

# ---- The image tool ------------------------------------------------------------------------------

IMAGE_LIBRARY = $(addprefix image/,boot_elf.cpp files.cpp limits.cpp link.cpp payload.cpp process.cpp)

HOST_CXXFLAGS = $(COMMON_FLAGS) -Iplatform/host -std=c++20

build/host/%.o: %.cpp Makefile | packages
	$(call step,CXX)
	$(Q)$(CXX) $(HOST_CXXFLAGS) -O2 -MMD -MP -c $< -o $@

# Links a host program from its prerequisites, with the libraries and flags $(1).
define link_host
	$(call step,LD)
	$(Q)$(CXX) $^ $(1) -o $@
endef

build/host/make-image: $(call objects,host,image/main.cpp $(IMAGE_LIBRARY))
	$(call link_host,-llzma)

include tests/tests.mk
-include $(wildcard build/*/*/*.d build/*/*/*/*.d)
