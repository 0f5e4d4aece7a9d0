#!/bin/sh
# Adds Furnelle's menu entry and icon for this user only, pointing at this folder, without root:
#   ./install.sh --user           add them (again, after moving the folder)
#   ./install.sh --user --remove  take them away; the folder itself stays where it is
# They go under $XDG_DATA_HOME, which is ~/.local/share unless set otherwise.
set -eu

here=$(dirname "$(readlink -f "$0")")
app_id=io.github.furnelle.Furnelle
data=${XDG_DATA_HOME:-$HOME/.local/share}

remove=
user=
for argument; do
    case $argument in
    --user) user=1 ;;
    --remove) remove=1 ;;
    *) user= && break ;;
    esac
done
if [ -z "$user" ]; then
    echo "usage: $0 --user [--remove]   (this folder installs for one user only, without root)" >&2
    exit 2
fi

# The icons this folder carries, by their place under share/icons.
icons=$(cd "$here/share/icons" && find . -name "$app_id.*" | sed 's|^\./||')

refresh() {
    # Menus notice new entries on their own; these only speed that up where they are installed.
    if command -v update-desktop-database >/dev/null 2>&1; then
        update-desktop-database -q "$data/applications" 2>/dev/null || true
    fi
    if command -v gtk-update-icon-cache >/dev/null 2>&1; then
        gtk-update-icon-cache -q -t "$data/icons/hicolor" 2>/dev/null || true
    fi
}

if [ -n "$remove" ]; then
    rm -f "$data/applications/$app_id.desktop"
    for icon in $icons; do rm -f "$data/icons/$icon"; done
    refresh
    echo "Removed Furnelle's menu entry and icon from $data."
    exit 0
fi

# Exec takes the program's path quoted, with the characters the desktop entry format reserves
# inside quotes escaped, and each backslash doubled once more for the file's own string escapes.
quoted=$(printf '%s' "$here/furnelle" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g')
mkdir -p "$data/applications"
sed -e "s|^Exec=.*|Exec=\"$(printf '%s' "$quoted" | sed 's/[|&\\]/\\&/g')\"|" \
    -e '/^TryExec=/d' \
    "$here/share/applications/$app_id.desktop" >"$data/applications/$app_id.desktop.new"
mv "$data/applications/$app_id.desktop.new" "$data/applications/$app_id.desktop"
for icon in $icons; do
    mkdir -p "$(dirname "$data/icons/$icon")"
    cp "$here/share/icons/$icon" "$data/icons/$icon"
done
refresh
echo "Furnelle is in your menu now (under Games), started from $here."
echo "After moving this folder, run $0 --user again; to take the entry away: $0 --user --remove"
