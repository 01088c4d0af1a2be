#!/usr/bin/env bash
# Checks that the README's commands need no step by hand on a fresh Debian 12:
# makes a minimal bookworm root with mmdebstrap from this machine's apt
# sources, clones this repository's HEAD into it and runs, chrooted there,
# `bash scripts/test.sh` and then `bash scripts/demo.sh --watch DIR`. Prints
# the time and disk use of each step. Slow (most of an hour); CI runs
# scripts/test.sh alone.
#
# Usage (as root): bash scripts/fresh-debian-check.sh [FOLDER]
# The root is made in FOLDER (default: a new folder in /var/tmp), which must
# not exist yet; it is removed when every step passed and kept otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

((EUID == 0)) || { echo "scripts/fresh-debian-check.sh: needs root (it makes a root file system and mounts into it)" >&2; exit 1; }

root=${1:-/var/tmp/tessaloom-fresh-$(date +%Y%m%d-%H%M%S)}
[[ ! -e $root ]] || { echo "scripts/fresh-debian-check.sh: $root exists already; name a new folder" >&2; exit 1; }
root=$(realpath -m "$root")
head=$(git rev-parse HEAD)
started=$SECONDS

step() { echo "== $* ($(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s)"; }
mebibytes() { du -sxm "$1" 2>/dev/null | awk '{ s += $1 } END { print s + 0 }'; }

if ! command -v mmdebstrap >/dev/null; then
  step "installing mmdebstrap"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends mmdebstrap >/dev/null
fi

mounts=()
unmount_all() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount -R "${mounts[i]}" 2>/dev/null || umount -R -l "${mounts[i]}" || true
  done
  mounts=()
}
passed=false
finish() {
  unmount_all
  if $passed; then
    # Nothing may be mounted below the root any more before it goes.
    if grep -q -F " $root/" /proc/mounts; then
      echo "scripts/fresh-debian-check.sh: something is still mounted below $root; left in place" >&2
    else
      rm -rf --one-file-system "$root"
    fi
  else
    echo "== failed; the root is kept in $root" >&2
  fi
}
trap finish EXIT

# This machine's own apt set-up, so that the root reaches the same mirror:
# its sources, and the download settings (Acquire::, such as a proxy or a
# mirror's date checks) that no package installed. The root keeps them.
mirrors=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [[ -s $file ]] && mirrors+=("$file")
done
apt_options=()
for file in /etc/apt/apt.conf /etc/apt/apt.conf.d/*; do
  [[ -f $file ]] && grep -q '^[[:space:]]*Acquire' "$file" && ! dpkg -S "$file" >/dev/null 2>&1 &&
    apt_options+=(--aptopt="$file")
done

step "making a minimal Debian 12 root in $root"
mmdebstrap --quiet --mode=root --variant=minbase "${apt_options[@]}" bookworm "$root" "${mirrors[@]}"
bootstrapped=$(mebibytes "$root")

# The machine's name service and the certificates it trusts beyond Debian's
# (a proxy's own authority, say): ca-certificates adds them to the root's
# store when setup installs it.
cp /etc/resolv.conf /etc/hosts "$root/etc/"
if compgen -G '/usr/local/share/ca-certificates/*' >/dev/null; then
  cp -r /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
fi

step "cloning $head into /root/tessaloom"
git clone --quiet --no-checkout "$repo" "$root/root/tessaloom"
git -C "$root/root/tessaloom" checkout --quiet --detach "$head"

mount_in() {
  mkdir -p "$root$2"
  mounts+=("$root$2")
  "${@:3}" "$1" "$root$2"
}
mount_in proc /proc mount -t proc
mount_in /sys /sys mount --rbind
mount --make-rslave "$root/sys"
mount_in /dev /dev mount --bind
mount_in /dev/pts /dev/pts mount --bind
mount_in tmpfs /dev/shm mount -t tmpfs
mount_in tmpfs /tmp mount -t tmpfs

in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c "cd /root/tessaloom && $1"
}

step "bash scripts/test.sh"
in_root 'bash scripts/test.sh'

step "bash scripts/demo.sh --watch /root/demo-screenshots"
in_root 'bash scripts/demo.sh --watch /root/demo-screenshots'
shots=$(find "$root/root/demo-screenshots" -name '*.png' | wc -l)
((shots > 0)) || { echo "== the demo wrote no screenshot" >&2; exit 1; }

checkout="$root/root/tessaloom"
step "passed; $shots screenshots"
whole=$(mebibytes "$root")
apt_cache=$(mebibytes "$root/var/cache/apt")
packages=$((whole - $(mebibytes "$root/root") - apt_cache - bootstrapped))
echo "disk (MiB): bootstrapped root $bootstrapped; Debian packages setup installed $packages (and apt's cache of them $apt_cache);" \
  ".tools/node $(mebibytes "$checkout/.tools"); web/node_modules $(mebibytes "$checkout/web/node_modules");" \
  "npm's cache $(mebibytes "$root/root/.npm"); build/ $(mebibytes "$checkout/build"); whole root $whole"
passed=true
