#!/usr/bin/env bash
# Takes the pictures of docs/pictures/ from scripted sessions of the table at fixed seeds
# (tuk play --headless --script, docs/script.md). Run from the top of the tree after a build:
#   tools/take_pictures.sh [build/tuk]
set -euo pipefail
TUK=${1:-build/tuk}
OUT=docs/pictures
mkdir -p "$OUT"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

# shoot NAME SEED ROOM: the script on standard input, its answers checked for errors.
shoot() {
  local name=$1 seed=$2 room=$3 answers
  answers=$("$TUK" play --headless --script - --seed "$seed" --room "$room" 2>/dev/null)
  if grep -q '"error"\|"ok":false' <<<"$answers"; then
    echo "$name: the script did not go as planned:"; echo "$answers"; exit 1
  fi
  echo "$name: $(tail -n 1 <<<"$answers")"
}

shoot waiting-for-ready 1 ordinary <<EOS
{"until":"ready_btn","prop":"visible","is":true,"max":10}
{"tick":1}
{"shot":"$OUT/waiting-for-ready.png"}
EOS

shoot seats-after-chat 2 ordinary <<EOS
{"until":"ready_btn","prop":"visible","is":true,"max":10}
{"tap":"ready_btn"}
{"tick":2}
{"bot":{"chair":2,"chat":"大家好，很高兴见到各位！"}}
{"bot":{"chair":4,"chat":"快点吧，我等到花儿都谢了"}}
{"tick":1}
{"shot":"$OUT/seats-after-chat.png"}
EOS

shoot match-table 3 ordinary <<EOS
{"until":"match_table_btn","prop":"visible","is":true,"max":10}
{"tick":1}
{"tap":"match_table_btn"}
{"tick":0.05}
{"shot":"$OUT/match-table.png"}
EOS
