#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Idempotent: packages already present are left alone; apt-get update runs once.
set -euo pipefail

PACKAGES=(
  # toolchain and tests
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev ccache
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # Qt 6
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-serialport-dev
  qt6-multimedia-dev qt6-qpa-plugins libgl-dev
  # Qt's own texts in Russian (qtbase_ru and the modules' catalogues)
  qt6-translations-l10n
  # libraries
  libpqxx-dev libpq-dev libsodium-dev libcurl4-openssl-dev zlib1g-dev
  libqscintilla2-qt6-dev libvlc-dev vlc-plugin-base
  # Facecut: OpenCV core, image files, the cascade face detector and its cascades
  libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev
  libopencv-objdetect-dev opencv-data
  # services the tests and the run command start
  postgresql-15 socat python3-pyftpdlib iproute2 util-linux
  # the tests' private print server with a queue that writes PDF files
  cups cups-client printer-driver-cups-pdf
  # screenshots of windows; the keyboard-layout switch (Xlib's XKB) and its
  # tests on a private Xvfb (setxkbmap)
  xvfb xauth x11-utils imagemagick libx11-dev x11-xkb-utils
  # the test of the run command's display path and the tests' private X
  # desktop: clicks on a private Xvfb under a window manager (frames,
  # stacking), the board's and the desks' windows read back by OCR
  xdotool openbox tesseract-ocr tesseract-ocr-rus
  # the desktop tests' private session bus, where the programs tell their
  # controls to assistive technology
  dbus-daemon
  # fonts for offscreen rendering (Arial and Times New Roman metrics, Verdana and Tahoma)
  fonts-dejavu-core fonts-dejavu fonts-liberation2
  # sound tests: a private PulseAudio daemon with a null sink
  pulseaudio pulseaudio-utils
  # printing and QR codes: PDF read back, QR codes made and read back
  poppler-utils libqrencode-dev zbar-tools
  # the image-set codec's cross-check, the board's video clips
  lhasa ffmpeg
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
