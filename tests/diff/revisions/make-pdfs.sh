#!/usr/bin/env bash
# Typesets the revision pairs that tst_revisions judges the comparison engine by, then checks that
# every edit listed in edits.json stands on the page the manifest gives.
# A developer tool: the PDFs are committed, so the tests need no typesetter.
# Needs pdflatex (texlive-latex-base, -latex-recommended, -fonts-recommended), groff with gropdf,
# pdftotext (poppler-utils) and python3.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$here/pdf"
# Fixed dates, so that typesetting the same sources again gives the same bytes.
export SOURCE_DATE_EPOCH=1767225600 FORCE_SOURCE_DATE=1

# latex JOB SOURCE DEFINITIONS: two runs, so references and the last page number settle.
latex() {
    local job="$1" source="$2" defs="$3"
    for _ in 1 2; do
        (cd "$work" && pdflatex -interaction=batchmode -halt-on-error -jobname="$job" \
            "$defs\\input{$here/$source}" >/dev/null) || { cat "$work/$job.log" >&2; exit 1; }
    done
    cp "$work/$job.pdf" "$here/pdf/$job.pdf"
}

latex atomic-r1 atomic.tex ''
latex atomic-r2 atomic.tex '\def\Revision{2}'
latex atomic-r3 atomic.tex '\def\Revision{3}'
latex atomic-r1-wide atomic.tex '\def\Layout{wide}'
latex corrupt-r1 corrupt.tex ''
latex corrupt-r2 corrupt.tex '\def\Revision{2}'
latex corrupt-r1-onecol corrupt.tex '\def\Layout{onecol}'
latex testing-r1 testing.tex ''
latex testing-r2 testing.tex '\def\Revision{2}'
latex testing-r1-12pt testing.tex '\def\Size{12pt}'
latex appfile-r1 appfile.tex ''
latex appfile-r2 appfile.tex '\def\Revision{2}'
latex appfile-r1-narrow appfile.tex '\def\Layout{narrow}'
for r in 1 2; do
    groff -ms -Tpdf -dpaper=a4 -P-pa4 -rR=$r "$here/wal.ms" > "$here/pdf/wal-r$r.pdf"
done

python3 "$here/check-edits.py" "$here"
