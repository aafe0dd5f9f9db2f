# Sourced by scripts/sanitize.sh and scripts/fuzz.sh: the one AddressSanitizer + UBSan build tree
# (clang), which holds both the unit tests and the libFuzzer targets, so the test command compiles
# the instrumented code once. Warnings fail the build, as in the test command's other tree. Line
# tables only: reports keep file:line, and the build is much quicker than with full debug
# information.
source scripts/build_env.sh
asan_dir=build-asan
asan_flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -gline-tables-only"

configure_asan() {
  CC=clang CXX=clang++ cmake -S . -B "$asan_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DRUVO_BUILD_TESTS=ON -DRUVO_BUILD_FUZZ=ON -DRUVO_BUILD_BENCH=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    -DCMAKE_C_FLAGS_DEBUG="-O1" -DCMAKE_CXX_FLAGS_DEBUG="-O1" \
    -DCMAKE_C_FLAGS="$asan_flags" -DCMAKE_CXX_FLAGS="$asan_flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$asan_flags $ruvo_lld_flag" >/dev/null
}
