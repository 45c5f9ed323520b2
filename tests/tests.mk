# The commands that check the loader. Included by the Makefile.

.PHONY: test lint lint-format

# ---- Tests under the sanitizers ------------------------------------------------------------------

SANITIZE = -O1 -fsanitize=address,undefined -fno-sanitize-recover=all

build/checked/%.o: %.cpp Makefile tests/tests.mk | packages
	$(call step,CXX)
	$(Q)$(CXX) $(HOST_CXXFLAGS) $(SANITIZE) -MMD -MP -c $< -o $@

build/checked/host-tests: $(call objects,checked,$(wildcard tests/host/*.cpp tests/support/*.cpp) $(CONSOLE) $(LZMA))
	$(call step,LD)
	$(Q)$(CXX) $(SANITIZE) $^ -lgtest_main -lgtest -llzma -o $@

test: build/checked/host-tests
	$(Q)$< --gtest_brief=1

# ---- Lint ----------------------------------------------------------------------------------------

SOURCES = $(filter-out build/%,$(wildcard */*.h */*.cpp */*/*.h */*/*.cpp))

# clang-tidy reads the loader as the board's compiler does, and all else as the host's.
TARGET_SOURCES = $(CONSOLE) $(LZMA)
HOST_SOURCES   = $(filter-out $(TARGET_SOURCES) %.h,$(SOURCES))

lint: lint-format $(TARGET_SOURCES:%=tidy-target/%) $(HOST_SOURCES:%=tidy-host/%)

lint-format: | packages
	$(Q)clang-format --dry-run --Werror $(SOURCES)

tidy-target/%: % | packages
	$(Q)clang-tidy --quiet $< -- --target=mips-linux-gnu $(TARGET_CXXFLAGS) -fno-caret-diagnostics

tidy-host/%: % | packages
	$(Q)clang-tidy --quiet $< -- $(HOST_CXXFLAGS) -fno-caret-diagnostics
