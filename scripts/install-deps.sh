#!/usr/bin/env bash
# Installs the Debian packages that building, testing, screenshots and the benchmark need.
# Idempotent: only missing packages are installed. Usage: install-deps.sh [bench|fuzz]
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config make
  # Qt 6 Quick with Material controls
  qt6-base-dev qt6-declarative-dev qt6-translations-l10n qt6-qpa-plugins
  qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtquick
  qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtquick-window
  qml6-module-qtquick-layouts qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel
  qml6-module-qt-labs-platform qml6-module-qttest qml6-module-qt5compat-graphicaleffects
  libgl-dev libxkbcommon-dev
  # PDF engine and its link dependencies
  libmupdf-dev libmujs-dev libgumbo-dev libopenjp2-7-dev libjbig2dec0-dev libjpeg-dev
  zlib1g-dev libfreetype-dev libharfbuzz-dev libbrotli-dev
  # JSON, tests, independent PDF checks
  nlohmann-json3-dev libgtest-dev qpdf
  # independent reference for the comparison engine's edit scripts (tests only)
  libdtl-dev
  # independent readers of the comparison report (pdftotext, pdfimages)
  poppler-utils
  # validators of the Linux desktop entry and AppStream metadata
  desktop-file-utils appstream
  # icon font, text fonts with the emoji the messages use
  fonts-material-design-icons-iconfont fonts-dejavu-core fonts-noto-color-emoji
  # headless screenshots
  xvfb xauth imagemagick
)
if [ "${1:-}" = "bench" ]; then
  # reference renderer and large real documents for the benchmark
  packages+=(mupdf-tools r-doc-pdf texlive-pictures-doc)
fi
if [ "${1:-}" = "fuzz" ]; then
  # clang with libFuzzer and the sanitizer runtimes
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
