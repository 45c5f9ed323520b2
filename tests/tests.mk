# The commands that boot, test and check the loader. Included by the Makefile.

.PHONY: boot boot-linux bench test test-quick fuzz lint lint-format

NEEDS_boot       = board
NEEDS_boot-linux = linux qemu
NEEDS_bench      = linux board
NEEDS_fuzz       = fuzz
NEEDS_test-quick = test board fuzz
NEEDS_test       = $(NEEDS_test-quick) $(NEEDS_boot-linux)
NEEDS_lint       = lint test board

BOARD   = tests/board/board.cpp
STREAMS = tests/support/streams.cpp tests/support/stream_writer.cpp
DECODER = tests/support/host_unpack.cpp $(LZMA)

# ---- make boot -----------------------------------------------------------------------------------

DEMO_KERNEL = build/target/demo.bin
BOOT_KERNEL = "$${KERNEL:-$(DEMO_KERNEL)}"

build/target/demo.ld: tests/demo/kernel.ld.S include/memory_map.h build/target/toolchain Makefile
	$(preprocess)

$(DEMO_KERNEL): build/target/demo.ld $(call objects,target,tests/demo/kernel.cpp $(CONSOLE))
	$(call step,LD)
	$(Q)$(CROSS_COMPILE)ld -EB -T $^ -o $(@:.bin=.elf)
	$(Q)$(CROSS_COMPILE)objcopy -O binary $(@:.bin=.elf) $@

build/host/show-boot: $(call objects,host,tests/demo/show_boot.cpp $(BOARD) image/files.cpp)
	$(call link_host,-lunicorn)

# Not into OUT: a trial must never replace an image that is about to be flashed.
boot: all build/host/show-boot $(DEMO_KERNEL)
	$(Q)$(MAKE_IMAGE) $(BOOT_KERNEL) build/boot "$$RAM_MIB"
	$(Q)build/host/show-boot build/boot/boot.elf $(BOOT_KERNEL) "$$RAM_MIB" $(if $(KERNEL),other,demo)

# ---- Linux ---------------------------------------------------------------------------------------

export LINUX_SOURCE = /usr/src/linux-source-6.1.tar.xz
LINUX = build/linux/vmlinux.bin

$(LINUX): tests/linux/build-kernel tests/linux/kernel.config tests/linux/init.S build/target/toolchain
	$(call step,LINUX)
	$(Q)$< "$$LINUX_SOURCE" $@

build/host/boot-linux: $(call objects,host,tests/linux/boot_linux.cpp image/process.cpp)
	$(call link_host)

build/host/bench: $(call objects,host,tests/linux/bench.cpp $(BOARD) $(IMAGE_LIBRARY))
	$(call link_host,-llzma -lunicorn)

boot-linux: all build/host/boot-linux $(LINUX)
	$(Q)$(MAKE) image KERNEL=$(LINUX) OUT=build/linux RAM_MIB=64
	$(Q)build/host/boot-linux build/linux/boot.elf

bench: all build/host/bench $(LINUX)
	$(Q)build/host/bench build/target $(LINUX)

# ---- Tests ---------------------------------------------------------------------------------------

SANITIZE = -O1 -fsanitize=address,undefined -fno-sanitize-recover=all
GTEST    = -lgmock -lgtest_main -lgtest

build/checked/%.o: %.cpp Makefile tests/tests.mk | packages
	$(call step,CXX)
	$(Q)$(CXX) $(HOST_CXXFLAGS) $(SANITIZE) -MMD -MP -c $< -o $@

build/checked/host-tests: $(call objects,checked,$(wildcard tests/host/*.cpp) $(STREAMS) $(DECODER) $(LOGIC) \
                                                 $(IMAGE_LIBRARY))
	$(call link_host,$(SANITIZE) $(GTEST) -llzma)

# The sanitizers cannot see into the emulated machine, and would only slow it down.
build/host/board-tests: $(call objects,host,tests/board/board_test.cpp $(BOARD) $(STREAMS) \
                                            $(IMAGE_LIBRARY))
	$(call link_host,$(GTEST) -llzma -lunicorn)

test-quick: all boot build/checked/host-tests build/host/board-tests build/fuzz/fuzzer
	$(Q)build/checked/host-tests --gtest_brief=1
	$(Q)build/host/board-tests --gtest_brief=1
	$(Q)$(FUZZER) -seed=1 -runs=20000 2>build/fuzz/log || { cat build/fuzz/log; false; }
	@echo "fuzzer: $$(tail -n 1 build/fuzz/log)"

test: test-quick boot-linux

# ---- Fuzzing -------------------------------------------------------------------------------------

FUZZ_SECONDS = 300
FUZZER       = build/fuzz/fuzzer -max_len=600 -len_control=0 -timeout=20 -artifact_prefix=build/fuzz/

build/fuzz/%.o: %.cpp Makefile tests/tests.mk | packages
	$(call step,CLANG)
	$(Q)clang++ $(HOST_CXXFLAGS) $(SANITIZE) -fsanitize=fuzzer -MMD -MP -c $< -o $@

build/fuzz/fuzzer: $(call objects,fuzz,tests/fuzz/unpack_fuzzer.cpp $(STREAMS) $(DECODER))
	$(call step,LD)
	$(Q)clang++ $^ $(SANITIZE) -fsanitize=fuzzer -llzma -o $@

fuzz: build/fuzz/fuzzer
	@mkdir -p build/fuzz/corpus
	$(Q)$(FUZZER) -max_total_time=$(FUZZ_SECONDS) build/fuzz/corpus

# ---- Lint ----------------------------------------------------------------------------------------

SOURCES = $(filter-out build/%,$(wildcard */*.h */*.cpp */*/*.h */*/*.cpp))

# clang-tidy reads the loader as the board's compiler does, and all else as the host's.
TARGET_SOURCES = $(LOGIC) tests/demo/kernel.cpp
HOST_SOURCES   = $(filter-out $(TARGET_SOURCES) %.h,$(SOURCES))

lint: lint-format $(TARGET_SOURCES:%=tidy-target/%) $(HOST_SOURCES:%=tidy-host/%)

lint-format: | packages
	$(Q)clang-format --dry-run --Werror $(SOURCES)

tidy-target/%: % | packages
	$(Q)clang-tidy --quiet $< -- --target=mips-linux-gnu $(TARGET_CXXFLAGS) -fno-caret-diagnostics

tidy-host/%: % | packages
	$(Q)clang-tidy --quiet $< -- $(HOST_CXXFLAGS) -fno-caret-diagnostics
