# Shared by scripts/run and scripts/test: installs what is missing, then builds what is stale.
# Sourced, not run. Second runs skip every step whose result is already there.

TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$TOP"

DEBIAN_PACKAGES=(
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  libasio-dev nlohmann-json3-dev libssl-dev libgtest-dev zlib1g-dev
  clang-format clang-tidy clang libclang-rt-14-dev
  xvfb xauth chromium fonts-roboto-unhinted poppler-utils zbar-tools
  curl openssl lintian dpkg-dev fakeroot
)

say() { printf '==> %s  [%s]\n' "$*" "$(date +%T)"; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_debian_packages() {
  local missing=()
  for package in "${DEBIAN_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    say "Installing Debian packages: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
  fi
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    say "Installing Node.js and npm"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq nodejs npm </dev/null
  fi
  local major
  major=$(node -p 'process.versions.node.split(".")[0]')
  if [ "$major" -lt 20 ]; then
    echo "Node.js 20 or newer is needed to build the interface (found $(node --version))." >&2
    exit 1
  fi
}

install_node_modules() {
  # npm ci again only when the lock file changed since the last install.
  if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    say "Installing npm packages (npm ci)"
    npm ci --no-audit --no-fund </dev/null
  fi
}

build_interface() {
  if [ ! -f dist/index.html ] || [ -n "$(find assets ui package-lock.json vite.config.ts -newer dist/index.html -print -quit)" ]; then
    say "Building the interface into dist/"
    npx vite build --logLevel warn </dev/null
  fi
}

build_host() {  # [target]: everything by default
  if [ ! -f build/CMakeCache.txt ]; then
    say "Configuring the host"
    cmake -S host -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  say "Building the host into build/"
  cmake --build build -j "$(nproc)" ${1:+--target "$1"} -- --no-print-directory
}

prepare_all() {  # [host target]
  install_debian_packages
  install_node_modules
  build_interface
  build_host "$@"
}
