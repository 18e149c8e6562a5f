#!/usr/bin/env bash
# Installs what is missing, builds and starts the program from its program folder.
# Without a display the program runs offscreen by itself, answers its messages on
# standard error, applies the settings of a first start and prints the address
# of its pages.
#
# With --demo it starts instead on a program folder of its own, build/demo, with
# a fake radio and a generated 1 kHz tone as the audio device, and its own
# configuration folder, build/demo-config, and prints where to tune and where to
# listen; nothing of build/program is touched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
demo=0
if [[ "${1:-}" == --demo ]]; then
  demo=1
  shift
fi
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
program="$root/build/program"
if ((!demo)); then
  exec "$program/vantolo" "$@"
fi

folder="$root/build/demo"
# The demo's configuration folder (the key that protects a stored password) lies
# beside the program folder, whose files the web server gives out. One found
# inside moves out, or goes when there is one beside already.
config="$root/build/demo-config"
mkdir -p "$folder/hid/radio" "$folder/recordings"
if [[ -d "$folder/config" ]]; then
  if [[ -e "$config" ]]; then
    rm -rf "$folder/config"
  else
    mv "$folder/config" "$config"
  fi
fi
mkdir -p -m 700 "$config"
# The program and what ships beside it, fresh from the build; the demo's own
# settings, recordings and data files stay from one demo run to the next.
for name in vantolo Codalia jt.exe Startup defaults.ini Vantolo.html; do
  cp -f "$program/$name" "$folder/$name"
done
cp -f "$program"/*.prx "$folder/"

# A radio SHARK 2 that takes its reports into a file (see README, "Fake radios").
echo 077d:627a > "$folder/hid/radio/id"
printf '\x06\x00\xff\x09\x01\xa1\x01\x75\x08\x95\x07\x09\x01\x91\x02\xc0' \
  > "$folder/hid/radio/report_descriptor"

port_free() { ! ss -Htln "sport = :$1" | grep -q .; }
setting() { # section key: the value in setting.ini, empty when absent
  awk -v s="[$1]" -v k="$2" 'BEGIN{RS="\r?\n"} /^\[/{in_s=($0==s)} in_s && index($0,k"=")==1{print substr($0,length(k)+2); exit}' \
    "$folder/setting.ini"
}
if [[ ! -f "$folder/setting.ini" ]]; then
  ports=()
  for ((p = 3031; ${#ports[@]} < 2 && p < 65535; ++p)); do
    port_free "$p" && ports+=("$p")
  done
  password=$(head -c 12 /dev/urandom | base64 | tr -d '/+=')
  # CP932 and CR LF like every setting.ini; the values are plain ASCII.
  printf '%s\r\n' '[Setup]' 'Initialize=1' '[Device]' 'Version=2' 'Audio=Test_Tone' \
    '[WebServer]' "Port=${ports[0]}" '[Streaming]' "Port=${ports[1]}" \
    '[Auth]' 'User=radio' "Pass=$password" \
    '[Files]' "Location=$folder/recordings" '[UPnP]' 'Active=0' > "$folder/setting.ini"
  chmod 600 "$folder/setting.ini"
fi
web=$(setting WebServer Port)
stream=$(setting Streaming Port)
cat <<EOF
Vantolo demo in $folder (fake radio, a generated 1 kHz tone as the audio device)
  tune:   http://127.0.0.1:$web/default.asp   (press a preset such as FM1)
  listen: http://127.0.0.1:$stream/   or the page's link mms://127.0.0.1:$stream/default.asf
          for example: mpv http://127.0.0.1:$stream/   or   vlc mms://127.0.0.1:$stream/default.asf
  The stream starts with a visit of the tuning page and stops about half a minute after its
  last listener left. Ctrl+C ends the demo.
EOF
export VANTOLO_HID_ROOT="$folder/hid" VANTOLO_TEST_AUDIO=1 VANTOLO_UPNP_GATEWAY_URL=none
export XDG_CONFIG_HOME="$config"
exec "$folder/vantolo" "$@"
