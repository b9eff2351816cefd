#!/usr/bin/env bash
# Bad bound texts pasted into the real fields, then Start: each row ends in a
# working cycle (keys arrive in the receiver) or in the message box with the
# button at "Start" and no key, and Tippomat keeps running and answering.
# German locale: the decimal separator is the comma.
export LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
start_xvfb
start_receiver
start_app
choose_key x
check "the button's captions can be told apart" learn_captions

ROWS=$E2E_OUT/rows
mkdir -p "$ROWS"
# One file per pasted text (NUL and all), and the table
#   name | field after the paste and Start: Text1 | Text2 | outcome
# where a field's expectation is the text itself or "=FILE" for the contents
# of a file, and the outcome is "cycle" or "message <words in it>". The
# second field holds 0,2 before each paste into the first one; a first bound
# larger than that is swapped into the second field at Start.
python3 - "$ROWS" >"$E2E_OUT/table.txt" <<'PY'
import sys, os
out = sys.argv[1]
rows = []
def row(name, text, t1, t2, outcome):
    data = text.encode("utf-8") if isinstance(text, str) else text
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
    def keep(v):
        if isinstance(v, str):
            return v
        with open(os.path.join(out, name + ".want"), "wb") as f:
            f.write(v)
        return "=" + name + ".want"
    rows.append("|".join([name, keep(t1), keep(t2), outcome]))
row("empty", "", "", "0,2", "message Feld nach „Alle“")
row("minus", "-", "", "0,2", "message Feld nach „Alle“")
row("negative", "-1", "-1", "0,2", "message Feld nach „Alle“")
row("exponent", "1e5", "0,2", "1", "cycle")
row("eleven-nines", "99999999999", "0,2", "99999999999", "message Feld nach „bis“")
row("int32-ms-plus-one", "2147483,648", "0,2", "2147483,648", "message Feld nach „bis“")
row("400-nines", "9" * 400, "0,2", b"9" * 308, "message Feld nach „bis“")
row("tiny-fraction-100k", "0," + "0" * 99997 + "5", b"0," + b"0" * 99997 + b"5", "0,2", "cycle")
row("1mb-zeros-letter-ones", "0" * 524288 + "a" + "1" * 524287, b"0" * 524288, "0,2", "cycle")
row("1mb-letters", "x" * 1048576, "", "0,2", "message Feld nach „Alle“")
row("nul", b"1\x002", "0,2", "1", "cycle")
row("nul-first", b"\x001", "", "0,2", "message Feld nach „Alle“")
row("cyrillic-after", "0,4 секунды", "0,2", "0,4", "cycle")
row("cyrillic", "пять", "", "0,2", "message Feld nach „Alle“")
row("fullwidth-digits", "\uff10\uff0c\uff15", "", "0,2", "message Feld nach „Alle“")
row("arabic-indic-digits", "\u0660\u066b\u0665", "", "0,2", "message Feld nach „Alle“")
row("rtl-override", "\u202e0,5", "", "0,2", "message Feld nach „Alle“")
row("hebrew-after", "0,5 \u05e9\u05e0\u05d9\u05d5\u05ea", "0,2", "0,5", "cycle")
row("arabic", "\u062b\u0627\u0646\u064a\u0629", "", "0,2", "message Feld nach „Alle“")
print("\n".join(rows))
PY

want_text() {  # want_text EXPECTED: the text itself, or =FILE for a text kept in a file
    if [ "${1:0:1}" = "=" ]; then cat "$ROWS/${1:1}"; else printf '%s' "$1"; fi
}

same_text() {  # same_text FIELD EXPECTED
    local got want
    got=$(read_field "$1")
    want=$(want_text "$2")
    if [ "$got" = "$want" ]; then
        return 0
    fi
    echo "$1 holds ${#got} characters: $(head -c 60 <<<"$got"); expected ${#want}: $(head -c 60 <<<"$want")" >&2
    return 1
}

while IFS='|' read -r name t1 t2 outcome; do
    log "row $name: pasted into the first field, then Start ($outcome)"
    set_field Text2 "0,2"
    xclip -selection clipboard -i "$ROWS/$name" >/dev/null 2>&1
    focus_app
    click_end Text1
    press ctrl+a ctrl+v
    from=$(record_lines)
    click Command2
    focus_receiver
    if [ "$outcome" = cycle ]; then
        check "$name: keys arrive" wait_keys "$from" 3 6
        check "$name: the button reads Stopp" test "$(caption)" = Stopp
        focus_app
        click Command2
        check "$name: no message box" test -z "$(message_box_wid)"
    else
        expect_message_box "message-$name" "$name: it names the field" "${outcome#message }"
        focus_receiver
        sleep 1  # a cycle running on bounds of 0,2 s or more would type meanwhile
        check "$name: the message box is gone" close_message_box
        check "$name: no key" test "$(keys_count "$from")" -eq 0
        check "$name: the button reads Start" test "$(caption)" = Start
    fi
    check "$name: Tippomat runs and answers" app_answers
    check "$name: the first field holds what is expected" same_text Text1 "$t1"
    check "$name: the second field holds what is expected" same_text Text2 "$t2"
done <"$E2E_OUT/table.txt"
screenshot last-row
finish
