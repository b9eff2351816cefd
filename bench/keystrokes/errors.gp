# The keystroke timing errors as distributions: for each tool and wait, the
# share of waits (y) whose absolute error is at most x (ms, log scale);
# thicker lines for shorter waits.
# gnuplot -e "data='...'; out='...'" bench/keystrokes/errors.gp
set terminal pngcairo size 1000,600 font ",10"
set output out
set logscale x
set xrange [0.001:100]
set yrange [0:1]
set xlabel "absolute error of a wait (ms, log scale; below 1 µs drawn at 1 µs)"
set ylabel "share of waits with at most this error"
set grid
set key bottom right
set title "Keystroke timing under Xvfb: Tippomat (fixed and random bounds), the floor and xdotool key --delay"
names = "fixed random floor xdotool"
waits = "50ms 200ms 1s"
plot for [i=0:11] data index i using 1:2 with steps lw (3 - i % 3) lc word("1 2 4 7", int(i / 3) + 1) + 0 \
     title word(names, int(i / 3) + 1)." ".word(waits, i % 3 + 1)
