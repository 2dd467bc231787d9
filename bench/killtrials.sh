#!/usr/bin/env bash
# Kills an update run at random moments and checks what it leaves behind.
#
#   bench/killtrials.sh [TRIALS] [SEED]        (defaults: 100 trials, seed 1)
#   QUARNEL_BENCH_DIR=other/build/bench bench/killtrials.sh   (the programs of another build)
#   KILLTRIALS_ROWS=2000 bench/killtrials.sh 10  (smaller files and scripts than the 20000
#                                                 rows of each update file: a quick look)
#
# Makes a small database and two update files with build/bench/make-drives-db, writes
# two update scripts, and records the database's content after 0, 1, 2, ... of the
# files applied cleanly (update-list --write over the first files of the list). Then,
# TRIALS times, copies the database, starts
#   build/bench/quarnel-bench update-list COPY up2... scr... up2... scr... --write
# kills it with SIGKILL after a random delay, and compares the copy's content (every
# row of every table, the version row with it; the engine rolls back what the killed
# run left unfinished) with the recorded states. A trial passes when the copy is exactly
# one of them: the state before or after a whole number of files, each applied file
# with its version record. Prints the count of trials per state and how many kills came
# only after the run had ended by itself; exits with 1 when a trial matched no state or
# the copy failed the engine's integrity check (such a copy is kept as
# $TMPDIR/killtrial-N.qxd).
#
# The delays reach a little beyond the longest of the last three runs timed, so that
# the kills fall all over a run also while the machine's load changes: a run that ends
# before its kill is timed so, and after ten trials in a row that killed their runs a
# whole run is timed between the trials. A run takes a few seconds; 100 trials about
# five minutes.
set -euo pipefail

trials=${1:-100}
seed=${2:-1}
rows=${KILLTRIALS_ROWS:-20000}
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${QUARNEL_BENCH_DIR:-$here/build/bench}   # another build's programs: QUARNEL_BENCH_DIR=...
for tool in "$bin/quarnel-bench" "$bin/make-drives-db"; do
    [[ -x $tool ]] || { echo "killtrials: $tool is missing: build first (scripts/build.sh)" >&2; exit 2; }
done
command -v sqlite3 >/dev/null || { echo "killtrials: the sqlite3 command is needed to read the copies" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/killtrials.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# The database and the files of the run.
"$bin/make-drives-db" base.qxd 300 1 >/dev/null 2>&1
"$bin/make-drives-db" from1.qxd $((rows * 3 / 10)) 2 >/dev/null 2>&1
"$bin/make-drives-db" from2.qxd $((rows * 3 / 10)) 3 >/dev/null 2>&1
"$bin/make-drives-db" --update-file from1.qxd up20005.csv "$rows" >/dev/null 2>&1
"$bin/make-drives-db" --update-file from2.qxd up20007.csv "$rows" >/dev/null 2>&1
# The scripts take a while (a count up to some millions), so that kills fall inside them too.
count_to=$((rows * 75))
cat > scr0006.txt <<EOF
insert into Stators(myid, Name, Rem) values((select coalesce(max(myid), 0) + 1 from Stators), 'scripted', 'scr0006')
update DriveSets set Rem='touched by scr0006' where myid % 2 = 0
update Motors set Rem=upper(Name) || (with recursive c(x) as (select 1 union all select x+1 from c where x<$count_to) select count(*) from c) where myid=1
EOF
cat > scr0008.txt <<EOF
insert into Stators(myid, Name, Rem) values((select coalesce(max(myid), 0) + 1 from Stators), 'scripted again', 'scr0008')
update Batteries set Rem='scr0008' || (with recursive c(x) as (select 1 union all select x+1 from c where x<$count_to) select count(*) from c) where myid > 1
delete from DriveSets where myid % 7 = 3
EOF
files=(up20005.csv scr0006.txt up20007.csv scr0008.txt)
echo hello > msg0001.txt

# The database as the program leaves it after opening it (its own writes on opening are
# no part of any file): opened and closed once by a run that applies nothing.
"$bin/quarnel-bench" update-list base.qxd msg0001.txt --write >/dev/null 2>&1 || true

# Every row of every table, the version row included, as one fingerprint.
content() {
    local db=$1 sql="" table
    for table in $(sqlite3 "$db" "select name from sqlite_master where type='table' and name not like 'sqlite_%' order by name"); do
        sql+="select '$table'; select * from \"$table\" order by rowid;"
    done
    sqlite3 -cmd ".mode quote" "$db" "$sql" | sha256sum | cut -c1-16
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The states after 0 .. all files applied cleanly.
declare -a state
declare -A name
for ((k = 0; k <= ${#files[@]}; k++)); do
    cp base.qxd "clean$k.qxd"
    if ((k > 0)); then
        "$bin/quarnel-bench" update-list "clean$k.qxd" "${files[@]:0:k}" --write >/dev/null 2>"clean$k.err" \
            || { echo "killtrials: the clean run over $k files failed:" >&2; cat "clean$k.err" >&2; exit 2; }
    fi
    state[k]=$(content "clean$k.qxd")
    [[ -z ${name[${state[k]}]:-} ]] || { echo "killtrials: $k files leave the database as ${name[${state[k]}]} does" >&2; exit 2; }
    name[${state[k]}]="after $k files"
done

# A whole run over all files, timed; its copy must be the state after all files.
timed_run() {
    rm -f timed.qxd timed.qxd-journal
    cp base.qxd timed.qxd
    local start
    start=$(now_ms)
    "$bin/quarnel-bench" update-list timed.qxd "${files[@]}" --write >/dev/null 2>&1
    lengths+=($(($(now_ms) - start)))
    [[ $(content timed.qxd) == "${state[${#files[@]}]}" ]] || { echo "killtrials: two clean runs differ" >&2; exit 2; }
}

# The lengths of the runs timed so far, the last ones count; the kills reach a little
# beyond the longest of the last three.
declare -a lengths=()
longest=0
estimate() {
    local n=${#lengths[@]} k most=0
    for ((k = n > 3 ? n - 3 : 0; k < n; k++)); do
        if ((lengths[k] > most)); then most=${lengths[k]}; fi
    done
    longest=$((most + most / 5 + 10))
}

timed_run
estimate
echo "files: ${files[*]}; a whole run takes ${lengths[0]} ms; kills after 0 to ${longest} ms at first"

RANDOM=$seed
declare -A count
bad=0
late=0          # kills that came after the run had ended by itself
retimed=0       # whole runs timed between the trials
unmeasured=0    # trials in a row whose run was killed, so that it told no length
for ((t = 1; t <= trials; t++)); do
    if ((unmeasured >= 10)); then
        timed_run
        estimate
        retimed=$((retimed + 1))
        unmeasured=0
    fi
    rm -f copy.qxd copy.qxd-journal
    cp base.qxd copy.qxd
    delay=$(((RANDOM * 32768 + RANDOM) % (longest + 1)))
    range=$longest
    start=$(now_ms)
    # A process group of its own: the kill reaches the run and the script process it started.
    setsid "$bin/quarnel-bench" update-list copy.qxd "${files[@]}" --write >/dev/null 2>&1 &
    pid=$!
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))" &
    sleeper=$!
    # Whichever ends first: the run (it ended before its kill) or the delay.
    ended=
    wait -n -p ended "$pid" "$sleeper" || true
    if [[ $ended == "$pid" ]]; then
        ran=$(($(now_ms) - start))
        kill "$sleeper" 2>/dev/null || true
        wait "$sleeper" 2>/dev/null || true
    else
        kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true
        status=0
        wait "$pid" 2>/dev/null || status=$?
        # The copy is read once every process of the run has ended, as after a crash.
        while pgrep -g "$pid" >/dev/null; do sleep 0.01; done
        # A run that ended just before the kill was not killed (137: killed by SIGKILL).
        ran=$((status == 137 ? -1 : $(now_ms) - start))
    fi
    if ((ran >= 0)); then
        late=$((late + 1))
        lengths+=("$ran")
        estimate
        unmeasured=0
        after=" (the run had ended by itself after $ran ms)"
    else
        unmeasured=$((unmeasured + 1))
        after=
    fi
    journal=$([[ -e copy.qxd-journal ]] && echo " (a journal was left)" || true)
    check=$(sqlite3 copy.qxd "pragma integrity_check")
    found=$(content copy.qxd)
    outcome=${name[$found]:-}
    if [[ $check != ok || -z $outcome ]]; then
        outcome="NO STATE (integrity: $check)"
        bad=$((bad + 1))
        cp copy.qxd "${TMPDIR:-/tmp}/killtrial-$t.qxd" 2>/dev/null || true   # kept for a look
    fi
    count[$outcome]=$((${count[$outcome]:-0} + 1))
    printf 'trial %3d: kill after %4d ms (of 0 to %d): %s%s%s\n' "$t" "$delay" "$range" "$outcome" "$journal" "$after"
done

echo "outcomes of $trials trials:"
for ((k = 0; k <= ${#files[@]}; k++)); do
    printf '  after %d files: %d\n' "$k" "${count["after $k files"]:-0}"
done
for outcome in "${!count[@]}"; do
    [[ $outcome == after* ]] || printf '  %s: %d\n' "$outcome" "${count[$outcome]}"
done
echo "kills after the run had ended: $late of $trials (whole runs timed again between the trials: $retimed)"
((bad == 0))
