# Sourced by the build scripts: what makes a build on a small machine quicker without changing
# what it builds.
# - ccache's depend mode takes the headers a compile read from the compiler's own dependency
#   file instead of running the preprocessor a second time for every cache lookup.
# - lld links the many test executables in a fraction of the time of the default linker.
# - The tests share a precompiled header; ccache caches compiles that use one only when told
#   that the header's macros and time stamps may be trusted.
export CCACHE_DEPEND="${CCACHE_DEPEND:-1}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
ruvo_lld_flag=""
if command -v ld.lld >/dev/null 2>&1; then
  ruvo_lld_flag="-fuse-ld=lld"
fi
