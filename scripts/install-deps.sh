#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with. Idempotent and
# non-interactive: when everything is present it changes nothing and asks no server.
# With --fuzz it adds the fuzz build's compiler (make fuzz only, never CI) and skips the
# test-only tools. With --i386 it also installs what the 32-bit x86 tree builds with (make
# test32): g++-multilib and the i386 build of every library below. With --build-only it
# installs only what the 64-bit tree compiles with (CI installs the rest while it compiles).
set -euo pipefail

FUZZ=0
I386=0
BUILD_ONLY=0
for option in "$@"; do
  case $option in
    --fuzz) FUZZ=1 ;;
    --i386) I386=1 ;;
    --build-only) BUILD_ONLY=1 ;;
    *) echo "install-deps: unknown option $option (--fuzz, --i386, --build-only)" >&2; exit 2 ;;
  esac
done

# What configuring and building the 64-bit tree needs (its build tools make fonts, frames and
# the branding theme from these too).
PACKAGES=(
  # toolchain and test configuration
  g++ cmake ninja-build ccache lld pkg-config python3 make
  libgtest-dev libgmock-dev libbenchmark-dev
  # foundation stand-ins
  libssl-dev libsodium-dev libpugixml-dev
  # images (Pixmend): scaling, and decoding with stb_image
  libswscale-dev libavutil-dev libstb-dev
  # JPEG pictures (thumbnails, the web interface's stage pictures) with libjpeg-turbo
  libjpeg62-turbo-dev
  # OpenGL without a display: Mesa's llvmpipe through EGL's surfaceless platform, and GLU
  libegl-dev libopengl-dev libglu1-mesa-dev libegl-mesa0 libgl1-mesa-dri
  # fonts: fontconfig finds the outline text's face (DejaVu Sans on a bare machine), FreeType
  # reads outlines; the installation's bitmap fonts are rasterised at build time from DejaVu
  # and Droid Sans Fallback; Nanum Gothic draws the Hangul of outline text (the Droid Sans
  # Fallback that fontconfig knows has none)
  libfontconfig-dev libfreetype-dev fonts-dejavu-core fonts-droid-fallback fonts-nanum
  # MP4 library stand-in (libavcodec brings libx264)
  libavformat-dev libavcodec-dev libswresample-dev
  # audio layer: playback on the default ALSA device (a silent sink where none opens)
  libasound2-dev
  # V4L2 camera probing (DirectShow layer) uses the kernel headers
  linux-libc-dev
  # presentation automation layer: .pptx packages are zipped with minizip, and so are the
  # diagnostic logs
  libminizip-dev
  # the foreground window of an X display (Win32 layer, Xlib)
  libx11-dev
  # the screen recorder films an X display's screen through FFmpeg's x11grab device
  libavdevice-dev
  # libcurl, started once for the whole process when the UI core library is loaded; the
  # cloud services talk HTTP through it and read the cloud service's JSON with JsonCpp
  libcurl4-openssl-dev libjsoncpp-dev
  # the animation player's web movie (the interface served to the browser on 127.0.0.1) and
  # the tests' local stand-in of the cloud service
  libcpp-httplib-dev
  # the audio converter's conversion library: LAME encodes MP3, mpg123 decodes it
  libmp3lame-dev libmpg123-dev
  # speech to text: pocketsphinx (the 5prealpha API)
  libpocketsphinx-dev libsphinxbase-dev
  # sharing: the Java publishers run in an embedded OpenJDK 17 virtual machine; Vimeo's
  # OAuth 1.0a URLs are signed by liboauth
  openjdk-17-jdk-headless liboauth-dev
  # the main entry's command line
  libtclap-dev
)

# What the programs run with and the tests and the demo use, beyond the build's.
RUN_PACKAGES=(
  # locale sources: tests build a decimal-comma locale with localedef
  locales
  # ffmpeg's tools read media back in tests
  ffmpeg
  # tests open the presentation decks with LibreOffice Impress and read the PDFs back with
  # poppler's tools
  libreoffice-impress poppler-utils
  # tests check the diagnostic logs' archives with unzip
  unzip
  # tests run a virtual X display
  xvfb
  # the shell's "open" and the mail handler start the desktop's xdg-open and xdg-email
  xdg-utils
  # speech to text's US English model; its tests make speech with espeak-ng
  pocketsphinx-en-us espeak-ng
  # the demo reads its captions back with an outside SubRip reader
  python3-srt
  # test-only: the interface page's tests drive it in headless Chromium, and read the
  # published video's texts back with the tesseract OCR engine (with its Polish, Greek,
  # Russian, Japanese and Korean language data, for the texts beyond ASCII)
  chromium tesseract-ocr tesseract-ocr-pol tesseract-ocr-ell tesseract-ocr-rus
  tesseract-ocr-jpn tesseract-ocr-kor
  # test-only: a CPU burner to run the suites beside, as on a busy machine, and for
  # bench/record's run with every core busy
  stress-ng
  # test-only: the global hot keys' tests press keys on a virtual display
  xdotool
)
if ((!BUILD_ONLY)); then
  PACKAGES+=("${RUN_PACKAGES[@]}")
fi

# clang with libFuzzer and the sanitizer runtimes, for make fuzz.
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)
if ((FUZZ)); then
  PACKAGES+=("${FUZZ_PACKAGES[@]}")
fi

# The 32-bit x86 tree: the i386 build of every library above, derived from the list so that
# a new dependency reaches both trees. Only multi-arch libraries get an i386 twin: tools,
# fonts and header-only packages that are not multi-arch serve both trees as they are. A
# development package whose own dependencies are not multi-arch (liboauth-dev would remove
# amd64 packages) is replaced by its i386 runtime library, linked with the 64-bit headers;
# so is the JDK, whose JNI headers serve both.
I386_NOT_LINKED=(libbenchmark-dev)
declare -A I386_RUNTIME_OF=([liboauth-dev]=liboauth0 [openjdk-17-jdk-headless]=openjdk-17-jre-headless)
I386_PACKAGES=()
if ((I386)); then
  # qemu-user runs the 32-bit programs where the kernel does not (see the end).
  PACKAGES+=(g++-multilib qemu-user)
  for package in "${PACKAGES[@]}"; do
    if [ -n "${I386_RUNTIME_OF[$package]:-}" ]; then
      I386_PACKAGES+=("${I386_RUNTIME_OF[$package]}")
    elif [[ $package == lib* || $package == linux-libc-dev ]] &&
      [[ " ${I386_NOT_LINKED[*]} " != *" $package "* ]]; then
      I386_PACKAGES+=("$package")
    fi
  done
fi

# Present for the 32-bit tree: the i386 package, or an installed 64-bit one that is not
# multi-arch (it serves both).
i386_present() {
  if dpkg-query -W -f='${Status}' "$1:i386" 2>/dev/null | grep -q "install ok installed"; then
    return 0
  fi
  local native
  native=$(dpkg-query -W -f='${Status} ${Multi-Arch}' "$1:amd64" 2>/dev/null || true)
  [[ $native == "install ok installed"* && $native != *" same" ]]
}

missing=()
for package in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing_i386=()
for package in "${I386_PACKAGES[@]}"; do
  i386_present "$package" || missing_i386+=("$package")
done
if ((I386)) && ! dpkg --print-foreign-architectures | grep -qx i386; then
  missing_i386=("${I386_PACKAGES[@]}")
fi

if ((${#missing[@]} + ${#missing_i386[@]} > 0)); then
  echo "install-deps: installing ${missing[*]} ${missing_i386[*]/%/:i386}"
  if ((${#missing_i386[@]} > 0)); then
    $SUDO dpkg --add-architecture i386
  fi
  $SUDO apt-get update -qq
  wanted=("${missing[@]}")
  # The multi-arch ones, from one apt-cache call: each call reads the whole package cache
  # (over a second apiece, a minute for the list). A name it does not know is left out.
  same=""
  if ((${#missing_i386[@]} > 0)); then
    same=$(apt-cache show --no-all-versions "${missing_i386[@]/%/:i386}" 2>/dev/null |
      awk '/^Package:/ {name = $2} /^Multi-Arch: same$/ {print name}' || true)
  fi
  for package in "${missing_i386[@]}"; do
    if grep -qx -- "$package" <<<"$same"; then
      wanted+=("$package:i386")
    fi
  done
  # One install for both architectures, so that a multi-arch library gets one version.
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${wanted[@]}"
elif ((I386)); then
  echo "install-deps: all ${#PACKAGES[@]} packages and ${#I386_PACKAGES[@]} i386 packages present"
else
  echo "install-deps: all ${#PACKAGES[@]} packages present"
fi

if ((FUZZ || BUILD_ONLY)); then exit 0; fi

# A kernel without its 32-bit emulation (ia32_emulation off) refuses i386 programs: then
# binfmt_misc hands them to qemu-user's i386 emulator, for the whole machine.
if ((I386)) && ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
  binfmt=/proc/sys/fs/binfmt_misc
  mountpoint -q "$binfmt" || $SUDO mount -t binfmt_misc binfmt_misc "$binfmt"
  if [ ! -e "$binfmt/qemu-i386" ]; then
    echo "install-deps: running i386 programs through qemu-i386"
    # 32-bit little-endian ELF programs and shared objects (e_type 2 or 3) for Intel 80386.
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386:F' |
      $SUDO tee "$binfmt/register" >/dev/null
  fi
  /lib/ld-linux.so.2 --version >/dev/null
fi

# Test-only tools from the npm registry (for example a local S3 server) are pinned by
# tools/package-lock.json and installed once into tools/node_modules.
if [ -f tools/package-lock.json ] && [ ! -d tools/node_modules ]; then
  if ! command -v npm >/dev/null 2>&1; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends nodejs npm
  fi
  echo "install-deps: installing the pinned test tools in tools/"
  npm ci --prefix tools --no-audit --no-fund
fi
