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

case $here in
*[[:cntrl:]]*)
    echo "The path of this folder holds a line break or another control character, which a menu entry cannot hold; move the folder to a plainer path and run install.sh --user there." >&2
    exit 1
    ;;
esac
entry=$data/applications/$app_id.desktop
# Both go through the desktop entry format's string escapes, where a backslash is doubled. Exec
# takes the path quoted, as its quoting rules say of an argument with reserved characters, with
# the four characters that are still special inside quotes escaped and each % doubled, since the
# menu reads %-codes before it unquotes. GLib's menus drop an entry whose Exec does not start
# with a program they find, and look for it before reading the %-codes: so a path with a % is
# given as the argument of env, which every system has. TryExec is a plain path: a menu hides an
# entry whose program is not there, so a moved folder leaves no entry that silently fails.
program=\"$(printf '%s' "$here/furnelle" | sed -e 's/[\\"`$]/\\&/g' -e 's/%/%%/g' -e 's/\\/\\\\/g')\"
case $here in
*%*) exec_line="Exec=env $program" ;;
*) exec_line="Exec=$program" ;;
esac
try_exec_line=TryExec=$(printf '%s' "$here/furnelle" | sed -e 's/\\/\\\\/g')
previous=
if [ -f "$entry" ]; then
    previous=$(grep -m 1 '^Exec=' "$entry" || true)
fi
mkdir -p "$data/applications"
while IFS= read -r line; do
    case $line in
    Exec=*) printf '%s\n%s\n' "$exec_line" "$try_exec_line" ;;
    TryExec=*) ;;
    *) printf '%s\n' "$line" ;;
    esac
done <"$here/share/applications/$app_id.desktop" >"$entry.new"
mv "$entry.new" "$entry"
for icon in $icons; do
    mkdir -p "$(dirname "$data/icons/$icon")"
    cp "$here/share/icons/$icon" "$data/icons/$icon"
done
refresh
if [ -n "$previous" ] && [ "$previous" != "$exec_line" ]; then
    echo "Furnelle's menu entry started a copy in another folder; it starts this one now, from $here."
else
    echo "Furnelle is in your menu now (under Games), started from $here."
fi
echo "If you move this folder, the entry leaves the menu: run install.sh --user in the folder's new place to bring it back. install.sh --user --remove takes it away."
