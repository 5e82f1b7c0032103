# Shared by run.sh and test.sh: install what is missing, configure and build.
# Sourced, not run; expects $ROOT to be the source tree.
set -euo pipefail

BUILD_PACKAGES="g++ cmake ninja-build pkg-config libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev
libsdl2-mixer-dev libfontconfig-dev fonts-wqy-zenhei fonts-dejavu-core nlohmann-json3-dev libpugixml-dev
libspdlog-dev libfmt-dev libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev libasio-dev libpqxx-dev
libssl-dev libsodium-dev libutf8proc-dev"
TEST_PACKAGES="clang libclang-rt-14-dev clang-format xvfb xauth postgresql openssl"

# ensure_packages PKG... : install the missing ones (as root) or say the one line that would.
ensure_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
  else
    echo "Missing Debian packages. Install them with:"
    echo "  sudo apt-get install ${missing[*]}"
    exit 1
  fi
}

# build_tree DIR [cmake options...] : configure (once) and build; BUILD_TARGET=T builds that
# target alone (the main job needs only the program).
build_tree() {
  local dir=$1; shift
  local werror=OFF
  [ "${CI:-}" = "true" ] && werror=ON
  cmake -S "$ROOT" -B "$dir" -G Ninja -DTUK_WERROR=$werror "$@" >/dev/null
  cmake --build "$dir" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
}
