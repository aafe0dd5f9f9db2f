# Sourced by the build scripts: what makes a build on a small machine quicker without changing
# what it builds.
# - ccache's depend mode takes the headers a compile read from the compiler's own dependency
#   file instead of running the preprocessor a second time for every cache lookup.
# - lld links the many test executables in a fraction of the time of the default linker.
export CCACHE_DEPEND="${CCACHE_DEPEND:-1}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
ruvo_lld_flag=""
if command -v ld.lld >/dev/null 2>&1; then
  ruvo_lld_flag="-fuse-ld=lld"
fi
