#!/usr/bin/env python3
"""Checks edits.json against the typeset PDFs: every edit's distinctive text stands on the page the
manifest gives, and inserted or deleted text is absent from
the document that lacks it. Texts compare as the judging test compares them: case as it is, hyphens
and dashes inside words ignored, line-end hyphenation joined, white space collapsed."""
import json, re, subprocess, sys, unicodedata

DASHES = '-\u2010\u2011\u2012\u2013\u2014\u00ad'
QUOTES = {'\u201c': '"', '\u201d': '"', '\u2018': "'", '\u2019': "'"}


def normalised(text):
    text = unicodedata.normalize('NFKC', text)
    for a, b in QUOTES.items():
        text = text.replace(a, b)
    text = re.sub(r'(\w)[%s]\s+(\w)' % DASHES, r'\1\2', text)  # split at a line end
    text = re.sub(r'(?<=\w)[%s]+(?=\w)' % DASHES, '', text)  # inside a word
    return ' '.join(text.split())


def pages(pdf):
    out = subprocess.run(['pdftotext', pdf, '-'], check=True, capture_output=True, text=True).stdout
    return [normalised(p) for p in out.split('\f')[:-1]]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else '.'
    manifest = json.load(open(root + '/edits.json'))
    failures = 0
    for pair in manifest['pairs']:
        docs = {side: pages(root + '/' + pair[side]) for side in ('first', 'second')}
        for edit in pair.get('edits', []) + ([dict(pair['runningLine'], kind='running line')] if 'runningLine' in pair else []):
            for side in ('first', 'second'):
                where = edit.get(side)
                if not where or 'text' not in where:
                    continue
                text = normalised(where['text'])
                found = [i + 1 for i, p in enumerate(docs[side]) if text in p]
                if where['page'] not in found:
                    failures += 1
                    print('%s: %s %s text "%s" is on pages %s, manifest says %s'
                          % (pair['name'], edit['kind'], side, where['text'], found, where['page']))
                other = 'second' if side == 'first' else 'first'
                if edit['kind'] in ('inserted', 'deleted') and any(text in p for p in docs[other]):
                    failures += 1
                    print('%s: %s text "%s" is in the %s document too' % (pair['name'], edit['kind'], where['text'], other))
    print('edits.json: %s' % ('every edit where the manifest says' if failures == 0 else '%d problems' % failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
