#!/usr/bin/env bash
# Installs the Debian packages the build and tests need, when any is missing:
# the compilers and build tools, the test and benchmark libraries, the
# libraries the tools use (TOML, command lines, JSON), help2man for their man
# pages and tmux for the test of the live table in a terminal.
#   --fuzz  also clang and its libFuzzer runtime (the fuzz preset)
#   --arm   also the ARM cross compilers, qemu-user and the test libraries
#           for armhf and arm64 (the armhf and aarch64 presets), and lets
#           32-bit ARM programs start one another under qemu-arm
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config lld ccache libgtest-dev libgmock-dev libbenchmark-dev
          libtomlplusplus-dev libcli11-dev nlohmann-json3-dev help2man tmux)
foreign=()
case "${1:-}" in
  --fuzz) packages+=(clang libclang-rt-14-dev) ;;
  # CLI11 and nlohmann-json are headers only: their one package serves both.
  --arm)
    foreign=(armhf arm64)
    packages+=(qemu-user qemu-user-binfmt binfmt-support
               g++-arm-linux-gnueabihf libgtest-dev:armhf libgmock-dev:armhf libtomlplusplus-dev:armhf
               g++-aarch64-linux-gnu libgtest-dev:arm64 libgmock-dev:arm64 libtomlplusplus-dev:arm64)
    ;;
esac

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi

added_architecture=0
for architecture in "${foreign[@]}"; do
  if ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
    "${sudo_cmd[@]}" dpkg --add-architecture "$architecture"
    added_architecture=1
  fi
done

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} > 0 || added_architecture)); then
  echo "installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

# The tests start programs of ours (varn-host, varn-sim, the port probe) and
# varn-host starts its line workers, each with exec: an ARM program started
# from an ARM program under qemu-arm reaches qemu-arm again only through the
# kernel's binfmt_misc handler, which the package registers where it can.
if [[ " ${foreign[*]} " == *" armhf "* && ! -e /proc/sys/fs/binfmt_misc/qemu-arm ]]; then
  if ! mountpoint -q /proc/sys/fs/binfmt_misc; then
    "${sudo_cmd[@]}" mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  fi
  "${sudo_cmd[@]}" update-binfmts --enable qemu-arm
  if [[ ! -e /proc/sys/fs/binfmt_misc/qemu-arm ]]; then
    echo "install-deps: qemu-arm is not registered with binfmt_misc; ARM programs cannot start one another" >&2
    exit 1
  fi
fi
