#!/usr/bin/env python3
"""Checks the XML stack against real peers, running our side under Wine through xml_peer_tool:
- the built character-class table equals libxml2's character-class functions;
- encoded fixtures decode as Python's codecs decode them (invalid input: as errors='replace');
- every document our writer produces (each output format and encoding) is accepted by xmllint
  and holds the same content as the source document (compared after expat parses both).
Exit 125 (skipped) without a Wine session."""
import argparse, os, shutil, subprocess, sys
from xml.dom import minidom
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import charclass

CODECS = {65001: 'utf-8', 1200: 'utf-16-le', 1201: 'utf-16-be', 12000: 'utf-32-le', 12001: 'utf-32-be',
          932: 'cp932', 1250: 'cp1250', 1251: 'cp1251', 1252: 'cp1252', 1253: 'cp1253', 1254: 'cp1254',
          1255: 'cp1255', 1256: 'cp1256', 1257: 'cp1257', 1258: 'cp1258', 28591: 'iso8859_1',
          28592: 'iso8859_2', 28593: 'iso8859_3', 28594: 'iso8859_4', 28595: 'iso8859_5', 28596: 'iso8859_6',
          28597: 'iso8859_7', 28598: 'iso8859_8', 28599: 'iso8859_9', 51932: 'euc_jp', 50220: 'iso2022_jp'}

POOL = ('Hello, world! <>&"\' 0123456789 \u00e9\u00e8\u00fc\u00df\u00a9\u00b0\u00b1\u00bd '
        '\u0410\u0431\u0432\u0416\u044f \u0391\u03b2\u03b3\u03a9 \u05d0\u05d1\u05d2 \u0627\u0644\u0639 '
        '\u0105\u010d\u0119\u0142\u0144\u015b\u017a\u0151\u0171\u011f\u0131\u015f\u0103\u00e2\u01b0\u01a1 '
        '\u3042\u3044\u30a2\u30a4\u65e5\u672c\u8a9e\u6f22\u5b57\uff21\uff11\u2015\u2225\u301c\uff5e\u2212'
        '\uff0d\u00a2\u00a3\u00ac\uffe0\uffe1\uffe2\u203e\u00a5\uff71\uff8a \u20ac\u2018\u2019\u201c\u201d\u2026')

SOURCES = [
    '<r a="1" b="x &amp; y &lt; z &quot;q&quot; \'s\'" c="line1&#10;line2">text &lt;&gt;&amp; \u00e9\u3042</r>',
    '<!DOCTYPE r><r><c>t</c><e/><g><i/></g><!-- a comment --><?pi some data?></r>',
    '<root><![CDATA[ <not markup> & ]] ]]><item id="1">\u0416\u0436 \u65e5\u672c \U0001F600</item>'
    '<item id="2"/><item id="3">&#x41;&#66;&#x1F601;</item></root>',
    '<r>mixed <b>bold</b> tail <i>it</i> end</r>',
    '<?xml-stylesheet href="s.xsl"?><doc><p x="\u00e9\u00e8">\u20ac \u201cq\u201d \u2026</p><p/></doc>',
    '<r>' + ''.join('<n%d k="v%d">%s</n%d>' % (i, i, chr(0x400 + i) * 3, i) for i in range(30)) + '</r>',
]


def winpath(p):
    return 'Z:' + os.path.abspath(p).replace('/', '\\')


def run_tool(args, tool, wine_run):
    r = subprocess.run([wine_run, tool] + args, capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise RuntimeError('tool %s failed (%d): %s %s' % (args[0], r.returncode, r.stdout, r.stderr))


def norm(node):
    out, text = [], []

    def flush():
        t = ''.join(text).strip()
        if t:
            out.append(('t', t))
        text.clear()

    for c in node.childNodes:
        if c.nodeType in (c.TEXT_NODE, c.CDATA_SECTION_NODE):
            text.append(c.data)
            continue
        flush()
        if c.nodeType == c.ELEMENT_NODE:
            out.append(('e', c.tagName, sorted(c.attributes.items()), norm(c)))
        elif c.nodeType == c.COMMENT_NODE:
            out.append(('c', c.data))
        elif c.nodeType == c.PROCESSING_INSTRUCTION_NODE and c.target != 'xml':
            out.append(('p', c.target, c.data))
    flush()
    return out


def check_table(tool, wine_run, work):
    dump = os.path.join(work, 'table.bin')
    run_tool(['table', winpath(dump)], tool, wine_run)
    got, ref = open(dump, 'rb').read(), charclass.libxml_table()
    diffs = [c for c in range(65536) if got[c] != ref[c]]
    for c in diffs[:10]:
        print('table: U+%04X is %d, libxml2 gives %d' % (c, got[c], ref[c]))
    return 0 if not diffs else 1


def fixtures():
    """(name, code page, bytes, expected text)"""
    out = []
    for cp, codec in CODECS.items():
        if codec.startswith('utf'):
            text = POOL + '\U0001F600\U00010348'
        elif codec in ('euc_jp', 'iso2022_jp', 'cp932'):
            # JIS X 0212 (three-byte EUC-JP) is outside what we decode: it reads as U+FFFD.
            text = ''.join(ch for ch in POOL if ok(ch, codec) and not ch.encode(codec).startswith(b'\x8f'))
        else:
            text = ''.join(chr(b) for b in range(0x20, 0x7f))
            for b in range(0x80, 0x100):
                try:
                    text += bytes([b]).decode(codec)
                except UnicodeDecodeError:
                    pass
        data = text.encode(codec)
        out.append(('valid-%d' % cp, cp, data, data.decode(codec)))
    # Invalid input in the Unicode forms decodes as Python's errors='replace'.
    bad = [(65001, b'a\xc3(b\xe0\x80\xafc\xed\xa0\x80d\xf4\x90\x80\x80e\xf0\x9f\x98f\xff\xfeg\xc0\xafh\xe2\x82'),
           (1200, b'a\x00\x00\xd8b\x00\x00\xdc\x3d\xd8\x00\xdec\x00\x3d\xd8'),
           (1201, b'\x00a\xd8\x00\x00b\xdc\x00\x00c\x00'),
           (12000, b'a\x00\x00\x00\x00\xd8\x00\x00\x00\x00\x11\x00b\x00\x00\x00\x00\xf6\x01\x00zz'),
           (12001, b'\x00\x00\x00a\xff\xff\xff\xff\x00\x01\xf6\x00\x00')]
    for cp, data in bad:
        out.append(('invalid-%d' % cp, cp, data, data.decode(CODECS[cp], errors='replace')))
    return out


def ok(ch, codec):
    try:
        ch.encode(codec)
        return True
    except UnicodeEncodeError:
        return False


def check_decoding(tool, wine_run, work):
    bad = 0
    for name, cp, data, expected in fixtures():
        src, dst = os.path.join(work, name + '.bin'), os.path.join(work, name + '.out')
        open(src, 'wb').write(data)
        run_tool(['decode', str(cp), winpath(src), winpath(dst)], tool, wine_run)
        got = open(dst, 'rb').read().decode('utf-16-le', errors='surrogatepass')
        try:
            got = got.encode('utf-16-le', 'surrogatepass').decode('utf-16-le')
        except UnicodeDecodeError:
            pass
        if got != expected:
            bad += 1
            diff = [(i, a, b) for i, (a, b) in enumerate(zip(got, expected)) if a != b][:5]
            print('decode %s: %d chars vs %d expected; first differences %r' %
                  (name, len(got), len(expected), [(i, hex(ord(a)), hex(ord(b))) for i, a, b in diff]))
    return bad


def check_writer(tool, wine_run, work):
    bad = 0
    for i, src in enumerate(SOURCES):
        d = os.path.join(work, 'doc%d' % i)
        os.makedirs(d, exist_ok=True)
        path = os.path.join(d, 'source.xml')
        open(path, 'wb').write(src.encode('utf-8'))
        expected = norm(minidom.parseString(src.encode('utf-8')))
        run_tool(['resave', winpath(path), winpath(d)], tool, wine_run)
        outs = sorted(f for f in os.listdir(d) if f != 'source.xml')
        if len(outs) < 60:
            print('doc%d: only %d outputs' % (i, len(outs)))
            bad += 1
        for f in outs:
            r = subprocess.run(['xmllint', '--encode', 'UTF-8', os.path.join(d, f)], capture_output=True, timeout=60)
            if r.returncode != 0:
                bad += 1
                print('doc%d/%s: xmllint refuses it: %s' % (i, f, r.stderr.decode(errors='replace')[:300]))
                continue
            got = norm(minidom.parseString(r.stdout))
            want = [n for n in expected if n[0] == 'e'] if f == 'markup.xml' else expected
            if got != want:
                bad += 1
                print('doc%d/%s: content differs\n  ours: %r\n  want: %r' % (i, f, got, want))
    return bad


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--tool', required=True)
    ap.add_argument('--wine-run', required=True)
    ap.add_argument('--work', required=True)
    a = ap.parse_args()
    if not os.environ.get('PL_WINE_SESSION') or not os.environ.get('WINEPREFIX'):
        print('no Wine session; skipped')
        return 125
    if not shutil.which('xmllint'):
        print('xmllint missing (package libxml2-utils)')
        return 1
    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)
    failures = check_table(a.tool, a.wine_run, a.work)
    failures += check_decoding(a.tool, a.wine_run, a.work)
    failures += check_writer(a.tool, a.wine_run, a.work)
    print('peer checks:', 'all passed' if not failures else '%d failed' % failures)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
