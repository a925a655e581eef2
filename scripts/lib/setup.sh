# Shared by run.sh and test.sh: installs what the build needs and builds one tree.
# Sourced, not run.

VELNOR_PACKAGES=(build-essential cmake ninja-build qt6-base-dev qt6-tools-dev qt6-tools-dev-tools
                 qt6-l10n-tools qt6-multimedia-dev libgl-dev libgtest-dev libgmock-dev libbenchmark-dev
                 clang libclang-rt-14-dev lld ser2net
                 help2man bash-completion dpkg-dev fakeroot file lintian appstream
                 desktop-file-utils libsodium-dev minisign zsh fish
                 libmicrohttpd-dev prometheus systemd libsystemd-dev)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

ensure_packages() {
  local missing=()
  local pkg
  for pkg in "${VELNOR_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  fi
}

# configure_tree DIR [cmake options...]
configure_tree() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

# build_tree DIR [cmake options...]: configures DIR and builds all of it.
build_tree() {
  configure_tree "$@"
  cmake --build "$1"
}
