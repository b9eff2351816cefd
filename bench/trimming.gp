# Log-log plot of the trimming benchmark: time per text against its size, the
# rule (solid) and the naive rule (dashed), one colour per text.
# Usage: gnuplot -e "data='bench/out/trimming-plot.dat'; out='bench/trimming.png'" bench/trimming.gp
set terminal pngcairo size 1000,700 font "DejaVu Sans,10"
set output out
set title "Trimming a pasted text: the rule against the naive rule\n(median of the rounds; bars: fastest to slowest round)"
set logscale xy
set xtics ("1 Ki" 1024, "4 Ki" 4096, "16 Ki" 16384, "64 Ki" 65536, "256 Ki" 262144, "1 Mi" 1048576, "10 Mi" 10485760)
set format y "10^{%L}"
set xlabel "text size (characters)"
set ylabel "time per text (s)"
set grid xtics ytics mxtics mytics lc rgb "#dddddd"
set key below horizontal maxrows 2 width -1
set bmargin 8
set xrange [700:16e6]
set yrange [1e-9:10]
set label 1 "goal at 10 Mi: 50 ms" at 1.2e6,0.05 offset 0,0.8 tc rgb "#aa0000"
set arrow 1 from 1e6,0.05 to 16e6,0.05 nohead lc rgb "#aa0000" dt 3
names = "letter-in-middle no-numeric-prefix fraction-to-end too-large-with-fraction"
colours = "#1f77b4 #2ca02c #ff7f0e #d62728"
plot for [i=1:4] data index (2*i-2) using 1:2:3:4 with yerrorlines \
         lc rgb word(colours,i) lw 2 pt 7 ps 0.6 title word(names,i)." (rule)", \
     for [i=1:4] data index (2*i-1) using 1:2:3:4 with yerrorlines \
         lc rgb word(colours,i) lw 2 dt 2 pt 6 ps 0.6 title word(names,i)." (naive)"
