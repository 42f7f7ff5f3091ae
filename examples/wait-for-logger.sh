#!/bin/sh
# A producer that opens, appends to and closes its output again for each
# piece, as a logger or a shell loop of >> does, is done only once it
# stops: -c alone would end at its first close. With -s 1 the wait ends
# once the output, with nobody writing it, has also stood still for a
# second; give up after a minute.
set -e
dir=$(mktemp -d)
cd "$dir"
rm -f out.txt
{ printf 42 >>out.txt; sleep 0.1; echo " results" >>out.txt; } &   # the producer
changewait -pc -s 1 -t 60 out.txt   # 0 done; 124 not within a minute; 1 cannot watch
cat out.txt
cd / && rm -r "$dir"
