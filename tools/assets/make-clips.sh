#!/bin/sh
# Makes the two splash clips (assets/video/splash0.mp4, splash1.mp4) with
# ffmpeg's generated sources: the board drawn line by line under the title,
# then the stones set on it. Portrait 360x640, H.264, a few dozen kilobytes.
set -eu
out=${1:-$(dirname "$0")/../../assets/video}
mkdir -p "$out"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
plain=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
ink=0x603e26
encode="-c:v libx264 -preset veryslow -crf 30 -pix_fmt yuv420p -movflags +faststart -an"

# The board: three squares joined at their side midpoints, centred at (180, 330).
# $1: the time at which the outer square appears; each further part follows 0.25 s later.
board() {
    t=$1
    printf '%s' "drawbox=x=40:y=190:w=280:h=280:color=$ink:t=6:enable='gte(t,$t)',"
    printf '%s' "drawbox=x=80:y=230:w=200:h=200:color=$ink:t=6:enable='gte(t,$t+0.25)',"
    printf '%s' "drawbox=x=120:y=270:w=120:h=120:color=$ink:t=6:enable='gte(t,$t+0.5)',"
    printf '%s' "drawbox=x=177:y=190:w=6:h=80:color=$ink:t=fill:enable='gte(t,$t+0.75)',"
    printf '%s' "drawbox=x=177:y=390:w=6:h=80:color=$ink:t=fill:enable='gte(t,$t+0.75)',"
    printf '%s' "drawbox=x=40:y=327:w=80:h=6:color=$ink:t=fill:enable='gte(t,$t+0.75)',"
    printf '%s' "drawbox=x=240:y=327:w=80:h=6:color=$ink:t=fill:enable='gte(t,$t+0.75)'"
}

# A stone: a glyph of colour $2 at the board point ($3, $4), shown from time $1.
stone() {
    printf '%s' ",drawtext=fontfile=$plain:text='●':fontsize=54:fontcolor=$2:x=$3-text_w/2:y=$4-text_h/2-4:enable='gte(t,$1)'"
}

light="drawbox=x=20:y=170:w=320:h=320:color=0xecc89a:t=fill"

# Clip 0 (3 s): the board is drawn on a night-blue ground, then the title fades in.
ffmpeg -y -loglevel error -f lavfi -i "color=c=0x1c2446:s=360x640:r=25:d=3" -vf "\
$light,$(board 0.2),\
drawtext=fontfile=$font:text='Mill':fontsize=96:fontcolor=white:x=(w-text_w)/2:y=40:alpha='min(1,max(0,(t-1.2)/0.6))',\
drawtext=fontfile=$plain:text='a game of strategy':fontsize=22:fontcolor=0xc8d2f0:x=(w-text_w)/2:y=540:alpha='min(1,max(0,(t-1.8)/0.5))',\
fade=t=in:st=0:d=0.3,fade=t=out:st=2.6:d=0.4" $encode "$out/splash0.mp4"

# Clip 1 (3 s): red and blue stones are set and a mill closes along the top line.
ffmpeg -y -loglevel error -f lavfi -i "color=c=0x1c2446:s=360x640:r=25:d=3" -vf "\
$light,$(board -1),\
drawbox=x=26:y=176:w=308:h=28:color=0xffd34e@0.7:t=fill:enable='between(t,1.6,2.4)'\
$(stone 0.2 0xe0443a 43 193)$(stone 0.5 0x3a6ee0 317 330)$(stone 0.8 0xe0443a 180 193)\
$(stone 1.1 0x3a6ee0 237 387)$(stone 1.4 0xe0443a 317 193),\
drawtext=fontfile=$font:text='Mill':fontsize=96:fontcolor=white:x=(w-text_w)/2:y=40,\
drawtext=fontfile=$plain:text='Three in a row takes a stone':fontsize=22:fontcolor=0xc8d2f0:x=(w-text_w)/2:y=540:alpha='min(1,max(0,(t-1.6)/0.4))',\
fade=t=out:st=2.6:d=0.4" $encode "$out/splash1.mp4"
