define HELP
make                  build the loader's code
make test             run every test
make lint             check the sources with clang-format and clang-tidy
make clean            remove build/

V=1                   show the commands
CROSS_COMPILE=PREFIX  another MIPS toolchain than mips-linux-gnu-

test and lint install the Debian packages that they miss; see packages.txt.
endef

CROSS_COMPILE ?= mips-linux-gnu-
export CROSS_COMPILE CXX HELP

MAKEFLAGS += --no-builtin-rules
.DELETE_ON_ERROR:
.PHONY: all help clean packages

# Opens a recipe: makes the target's folder, and prints one short line in place of the command.
Q    = $(if $(filter 1,$(V)),,@)
step = @mkdir -p $(@D) $(if $(Q),&& printf '  %-7s %s\n' $(1) $@)

# The objects that the sources $(2) give in build/$(1).
objects = $(patsubst %,build/$(1)/%.o,$(basename $(2)))

all: build/target/loader.o

help:
	@echo "$$HELP"

clean:
	$(Q)rm -rf build

# ---- Packages ------------------------------------------------------------------------------------

# The groups of packages.txt that a command needs besides "image". Only these commands install.
GROUPS_test = test
GROUPS_lint = test lint
GROUPS      = $(strip $(foreach goal,$(MAKECMDGOALS),$(GROUPS_$(goal))))

packages:
	$(Q)scripts/packages $(if $(GROUPS),install,check) image $(GROUPS)

# ---- The loader ----------------------------------------------------------------------------------

CONSOLE = $(wildcard console/*.cpp)
LZMA    = $(wildcard lzma/*.cpp)

COMMON_FLAGS = -I. -g -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion -Werror

# No library, no floating point, and nothing that goes through gp, which is the firmware's.
TARGET_FLAGS = $(COMMON_FLAGS) -Iplatform/mips -EB -march=mips32r2 -mabi=32 -msoft-float \
               -ffreestanding -fno-pic -mno-abicalls -G0
TARGET_CXXFLAGS = $(TARGET_FLAGS) -std=c++20 -fno-exceptions -fno-rtti

CODEGEN  = -Os -fno-stack-protector -fno-asynchronous-unwind-tables -mno-check-zero-division
# No calls to memset or strlen.
CODEGEN += -fno-tree-loop-distribute-patterns
# No tables and no shared string tails in the read-only data, and no padding after it.
CODEGEN += -fno-jump-tables -fno-tree-switch-conversion -fno-merge-constants -Wa,--no-pad-sections
# The same bytes in any folder.
CODEGEN += -fdebug-prefix-map="$$PWD"=.

# Changes with CROSS_COMPILE, so that objects of two toolchains never mix.
build/target/toolchain: packages
	@mkdir -p $(@D) && echo "$$CROSS_COMPILE" | cmp -s - $@ || echo "$$CROSS_COMPILE" >$@

build/target/%.o: %.cpp build/target/toolchain Makefile
	$(call step,CXX)
	$(Q)$(CROSS_COMPILE)g++ $(TARGET_CXXFLAGS) $(CODEGEN) -MMD -MP -c $< -o $@

build/target/loader.o: $(call objects,target,$(CONSOLE) $(LZMA))
	$(call step,LD)
	$(Q)$(CROSS_COMPILE)ld -EB -r $^ -o $@

# ---- The host ------------------------------------------------------------------------------------

HOST_CXXFLAGS = $(COMMON_FLAGS) -Iplatform/host -std=c++20

include tests/tests.mk
-include $(wildcard build/*/*/*.d build/*/*/*/*.d)
