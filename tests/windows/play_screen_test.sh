#!/usr/bin/env bash
# zel-play.exe under Wine as a viewer sees it, through zel.dll, Wine's
# DirectDraw and the escape responder's engine: screenshots of the X screen,
# taken from outside Wine, against FFmpeg's own RGB of each picture. A Y4M
# of two pictures (the first for 8 s, then the second) played from a file:
# the first shows in the overlay's place; the window, moved, shows it at its
# new place; the second follows there; the player exits 0. Then a Y4M piped
# into it plays. Run by wine-run --screen DEPTH --unix, which gives it
# DISPLAY, its own Wine prefix and that prefix's wineserver.
#   play_screen_test.sh BIN_DIR X_WINDOW
set -euo pipefail
bin=$1
x_window=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/zel-play-screen.XXXXXX")
player=""
cleanup() {
    [[ -n "$player" ]] && kill "$player" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

W=320 H=240 FPS=5
# Two pictures, 4:2:0 at 5 fps, and FFmpeg's RGB of each.
picture() { # NAME SOURCE
    ffmpeg -loglevel error -f lavfi -i "$2=size=${W}x${H}:rate=1" -frames:v 1 -pix_fmt yuv420p -f rawvideo "$work/$1.yuv"
    ffmpeg -loglevel error -f rawvideo -pix_fmt yuv420p -s "${W}x${H}" -i "$work/$1.yuv" -pix_fmt rgb24 -f rawvideo \
        "$work/$1.rgb"
}
picture first testsrc2
picture second smptebars
y4m() { # FILE FIRST_FRAMES SECOND_FRAMES
    printf 'YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C420jpeg\n' "$W" "$H" "$FPS" >"$1"
    for ((i = 0; i < $2 + $3; ++i)); do
        printf 'FRAME\n' >>"$1"
        cat "$work/$([[ $i -lt $2 ]] && echo first || echo second).yuv" >>"$1"
    done
}
y4m "$work/two.y4m" $((8 * FPS)) $((3 * FPS))
y4m "$work/piped.y4m" $((2 * FPS)) 0

root=$(xwininfo -root | awk '/Window id:/ {print $4}')
# Waits up to SECONDS for PICTURE at (X, Y); fails, with a screenshot, when
# it does not come.
shows() { # PICTURE X Y SECONDS WHAT
    local tries=$(($4 * 4))
    for ((t = 0; t < tries; ++t)); do
        if "$x_window" compare "$root" "$2" "$3" "$W" "$H" "$work/$1.rgb" >"$work/compared" 2>&1; then
            echo "ok   $5: $(cat "$work/compared")"
            return 0
        fi
        sleep 0.25
    done
    "$x_window" read "$root" >"${TMPDIR:-/tmp}/zel-play-screen-failed.ppm" || true
    echo "FAIL $5: $(cat "$work/compared"); the screen is in ${TMPDIR:-/tmp}/zel-play-screen-failed.ppm"
    return 1
}

# The player's end: what it printed, and its exit status, which must be 0.
ended() { # WHAT
    local status=0
    wait "$player" || status=$?
    player=""
    cat "$work/played"
    [[ $status -eq 0 ]] || { echo "FAIL zel-play.exe $1 exited $status"; exit 1; }
    echo "ok   zel-play.exe played $1 and exited 0"
}

cd "$bin"
wine ./zel-play.exe --responder --place 100,80,${W}x$H "$work/two.y4m" >"$work/played" 2>&1 &
player=$!
shows first 100 80 20 "the first picture in the overlay's place"
wine ./move_window.exe zel-play 520 400
shows first 520 400 5 "the window moved, the first picture at its new place"
shows second 520 400 15 "the second picture after it, there"
ended "the file"

cat "$work/piped.y4m" | wine ./zel-play.exe --responder --place 200,150,${W}x$H - >"$work/played" 2>&1 &
player=$!
shows first 200 150 20 "a piped Y4M's picture in the overlay's place"
ended "standard input"
