#!/usr/bin/env bash
# The main job: runs the boot-picture updater on an emulated device with a short script that
# shows the start screen, presses a skinned button and drags off it, browses for the sample
# picture, previews it, updates the boot picture with it and closes the program, saving a
# screenshot after each step; then reports what the flash holds and saves the boot screen.
# Usage: scripts/run-emulator.sh [DEVICE_FOLDER]   (./device by default; created when missing)
set -euo pipefail

device="$(realpath -m "${1:-device}")"
cd "$(dirname "$0")/.."
shots="$PWD/build/screenshots"

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target tindral
mkdir -p "$shots"

# Screen coordinates: the dialog's client area starts below its one-pixel frame and its
# 20-pixel caption, so the button table's client rectangles sit 1 pixel right and 21 lower.
build/release/emulator/tindral --device "$device" --script - <<SCRIPT
screenshot $shots/01-start.png
# update button: press, drag out and release outside, so that nothing runs yet
down 172 271
screenshot $shots/02-update-pressed.png
move 172 312
screenshot $shots/03-update-dragged-out.png
up 172 312
screenshot $shots/04-update-released-outside.png
# browse button: the file dialog opens in the program's directory
tap 193 195
screenshot $shots/05-file-dialog.png
choose logo.bmp
screenshot $shots/06-picture-chosen.png
# preview button: the picture as the device shows it while booting; Esc closes it
tap 69 271
screenshot $shots/07-preview.png
key esc
screenshot $shots/08-preview-closed.png
# update button: the progress dialog writes the picture into the NAND area and reads it back
tap 172 271
expect-message Windows CE Boot picture updated successfully!
screenshot $shots/09-update-succeeded.png
answer ok
screenshot $shots/10-update-done.png
caption-ok
expect-exit 0
SCRIPT

# What the flash now holds, and the screen the device shows while it boots from it.
build/release/emulator/tindral nand info -q --device "$device"
build/release/emulator/tindral boot -q --device "$device" "$shots/11-boot.png"

echo "Device folder: $device"
echo "Screenshots:   $shots"
ls "$shots"
