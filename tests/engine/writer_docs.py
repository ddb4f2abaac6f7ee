"""Documents written as a word processor's users write them (a flat ODF text and an HTML page),
turned into PDFs by LibreOffice Writer headless, plus copies of one reshaped by qpdf. Each PDF
gets pdftotext's text (<name>.pdftotext.txt) and its distinctive texts (<name>.markers)."""
import os, random, shutil, subprocess, tempfile
from xml.sax.saxutils import escape as x

NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"')
FONTS = ["Liberation Serif", "Liberation Sans", "DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Droid Sans Fallback", "NanumGothic"]

LINES = [("Chinese", "中文测试：灯塔看守人的年度报告已经完成。"),
         ("Japanese", "日本語のテスト：東京タワーと灯台守の記録です。"),
         ("Korean", "한국어 시험: 등대지기의 연례 보고서입니다."),
         ("Russian", "Съешь же ещё этих мягких французских булок, да выпей чаю."),
         ("Greek", "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία των καιρών."),
         ("Polish", "Zażółć gęślą jaźń, pchnąć w tę łódź jeża lub ośm skrzyń fig."),
         ("Symbols", "€ £ ¥ © ® ™ ± × ÷ ≤ ≥ ≠ ∞ √ ∑ → ← • … ‰ § ¶ ° µ")]

WORDS = ("lamp harbour keeper boat storm lantern ledger island winter signal tide cliff northern quiet brass heavy "
         "distant narrow frozen bright patient salty trimmed watched recorded repaired painted counted guarded crossed "
         "measured gull beacon reef pier rope anchor mast sail compass").split()


def prose(rnd, sentences):
    out = []
    for _ in range(sentences):
        s = " ".join(rnd.choice(WORDS) for _ in range(rnd.randint(6, 14)))
        out.append(s[0].upper() + s[1:] + ".")
    return " ".join(out)


# ---------------------------------------------------------------- flat ODF text
AUTO = (
    '<style:style style:name="Title" style:family="paragraph"><style:paragraph-properties fo:margin-bottom="0.3cm"/>'
    '<style:text-properties style:font-name="DejaVu Sans" fo:font-size="22pt" fo:font-weight="bold"/></style:style>'
    '<style:style style:name="Head" style:family="paragraph"><style:paragraph-properties fo:margin-top="0.3cm" fo:margin-bottom="0.2cm" fo:keep-with-next="always"/>'
    '<style:text-properties style:font-name="Liberation Sans" fo:font-size="15pt" fo:font-weight="bold"/></style:style>'
    '<style:style style:name="Body" style:family="paragraph"><style:paragraph-properties fo:margin-bottom="0.2cm" fo:text-align="justify"/></style:style>'
    '<style:style style:name="Mono" style:family="paragraph"><style:text-properties style:font-name="DejaVu Sans Mono" fo:font-size="9pt"/></style:style>'
    '<style:style style:name="Big" style:family="text"><style:text-properties fo:font-size="14pt"/></style:style>'
    '<style:style style:name="Small" style:family="text"><style:text-properties fo:font-size="8pt"/></style:style>'
    '<style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>'
    '<style:style style:name="I" style:family="text"><style:text-properties fo:font-style="italic"/></style:style>'
    '<style:style style:name="BI" style:family="text"><style:text-properties fo:font-weight="bold" fo:font-style="italic"/></style:style>'
    '<style:style style:name="Sans" style:family="text"><style:text-properties style:font-name="DejaVu Sans"/></style:style>'
    '<style:style style:name="Ko" style:family="text"><style:text-properties style:font-name-asian="NanumGothic"/></style:style>'
    '<style:style style:name="Cols" style:family="section"><style:section-properties><style:columns fo:column-count="2" fo:column-gap="0.8cm"/></style:section-properties></style:style>'
    '<style:style style:name="Tab" style:family="table"><style:table-properties style:width="16cm" table:align="left"/></style:style>'
    '<style:style style:name="Cell" style:family="table-cell"><style:table-cell-properties fo:padding="0.1cm" fo:border="0.5pt solid #000000"/></style:style>'
    '<text:list-style style:name="Bullets">'
    + "".join('<text:list-level-style-bullet text:level="%d" text:bullet-char="%s"><style:list-level-properties '
              'text:list-level-position-and-space-mode="label-alignment"><style:list-level-label-alignment text:label-followed-by="listtab" '
              'text:list-tab-stop-position="%.2fcm" fo:text-indent="-0.635cm" fo:margin-left="%.2fcm"/></style:list-level-properties>'
              '</text:list-level-style-bullet>' % (lv, ch, 1.27 * lv, 1.27 * lv) for lv, ch in ((1, "•"), (2, "◦")))
    + '</text:list-style>'
    '<text:list-style style:name="Numbers"><text:list-level-style-number text:level="1" style:num-suffix="." style:num-format="1">'
    '<style:list-level-properties text:list-level-position-and-space-mode="label-alignment"><style:list-level-label-alignment '
    'text:label-followed-by="listtab" text:list-tab-stop-position="1.27cm" fo:text-indent="-0.635cm" fo:margin-left="1.27cm"/>'
    '</style:list-level-properties></text:list-level-style-number></text:list-style>')


def fodt(body, body_font, size="11pt"):
    faces = "".join('<style:font-face style:name="%s" svg:font-family="&apos;%s&apos;"/>' % (f, f) for f in FONTS)
    styles = ('<style:default-style style:family="paragraph"><style:text-properties style:font-name="%s" fo:font-size="%s" '
              'style:font-name-asian="Droid Sans Fallback" style:font-size-asian="%s" style:font-name-complex="DejaVu Sans"/>'
              '</style:default-style>' % (body_font, size, size))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<office:document %s office:version="1.3" '
            'office:mimetype="application/vnd.oasis.opendocument.text"><office:font-face-decls>%s</office:font-face-decls>'
            '<office:styles>%s</office:styles><office:automatic-styles>%s</office:automatic-styles>'
            '<office:body><office:text>%s</office:text></office:body></office:document>\n') % (NS, faces, styles, AUTO, body)


def p(style, *parts):
    return '<text:p text:style-name="%s">%s</text:p>' % (style, "".join(parts))


def span(style, t):
    return '<text:span text:style-name="%s">%s</text:span>' % (style, x(t))


def note(n, t):
    return ('<text:note text:id="ftn%d" text:note-class="footnote"><text:note-citation>%d</text:note-citation>'
            '<text:note-body><text:p>%s</text:p></text:note-body></text:note>') % (n, n, x(t))


def table(rows, cols):
    """Rows of cells; a cell is text or (text, columns spanned, rows spanned); None marks a covered cell."""
    out = '<table:table table:name="Ledger" table:style-name="Tab"><table:table-column table:number-columns-repeated="%d"/>' % cols
    for r in rows:
        out += "<table:table-row>"
        for c in r:
            if c is None:
                out += "<table:covered-table-cell/>"
                continue
            t, cs, rs = (c, 1, 1) if isinstance(c, str) else c
            a = (' table:number-columns-spanned="%d"' % cs if cs > 1 else "") + (' table:number-rows-spanned="%d"' % rs if rs > 1 else "")
            out += '<table:table-cell table:style-name="Cell" office:value-type="string"%s><text:p>%s</text:p></table:table-cell>' % (a, x(t))
            out += "<table:covered-table-cell/>" * (cs - 1)
        out += "</table:table-row>"
    return out + "</table:table>"


def lst(style, items):
    def item(i):
        if isinstance(i, list):
            return '<text:list-item><text:list>%s</text:list></text:list-item>' % "".join(item(k) for k in i)
        return '<text:list-item><text:p>%s</text:p></text:list-item>' % x(i)
    return '<text:list text:style-name="%s">%s</text:list>' % (style, "".join(item(i) for i in items))


def language_lines():
    out = ""
    for name, t in LINES:
        out += p("Body", span("B", name + ": "), span("Ko", t) if name == "Korean" else x(t))
    return out


def report_doc(rnd):
    body = (p("Title", "ANCHOR-TITLE Keepers of the Northern Light") +
            p("Body", span("I", "An annual report, written in a word processor.")) +
            p("Head", "1. ANCHOR-INTRO The harbour year") +
            p("Body", "ANCHOR-PARA1 The keepers trimmed the lamp every evening", note(1, "ANCHOR-FOOTNOTE1 Measured with the brass ledger scale."),
              " and ", span("B", "recorded the weather"), " in the ", span("I", "heavy ledger"), ". ", span("Big", "Storms"),
              " came early; the ", span("BI", "signal boat"), " crossed the narrow channel twice. Aaron Ahab and Carla Cove were ACCA members.") +
            p("Head", "2. ANCHOR-TABLE The ledger") +
            table([["Month", "Storms", "Ships"], [("ANCHOR-MERGED winter quarter total", 2, 1), "17"], ["March", "4", "22"], ["April", "1", "30"]], 3) +
            p("Head", "3. ANCHOR-LIST Duties") +
            lst("Bullets", ["ANCHOR-BULLET1 Trim the wick and polish the lens.", "Wind the clockwork before dusk.", "Log every passing vessel."]) +
            p("Head", "4. ANCHOR-SCRIPTS Languages") + language_lines() +
            p("Head", "5. ANCHOR-LONG Long paragraph") +
            p("Body", "ANCHOR-LONGSTART " + prose(rnd, 30) + " ANCHOR-LONGEND") +
            '<text:section text:style-name="Cols" text:name="Two">' +
            p("Body", "ANCHOR-COLUMNS " + prose(rnd, 18), note(2, "ANCHOR-FOOTNOTE2 Columns are read left first.")) +
            lst("Numbers", ["ANCHOR-NUMBERED first numbered duty", "second numbered duty", "third numbered duty"]) +
            p("Body", prose(rnd, 18) + " ANCHOR-COLEND") + "</text:section>" +
            p("Mono", x('ANCHOR-MONO printf("%d", keeper_count); // code sample')))
    return fodt(body, "Liberation Serif")


def columns_doc(rnd):
    """Two columns for most of the text, a table with cells merged across rows and columns, nested lists."""
    rows = [["Station", "Lamp", "Range", "Keeper"],
            [("ANCHOR-ROWSPAN North Reef", 1, 2), "Fresnel lens", "18 miles", "Harbour"],
            [None, "Argand burner", "12 miles", "Island"],
            ["South Pier", ("ANCHOR-COLSPAN unlit since the storm", 2, 1), None, "Cliff"],
            ["East Cliff", "Paraffin", "9 miles", "Tide"]]
    body = (p("Title", "ANCHOR-C-TITLE Lights of the Eastern Coast") +
            p("Body", span("I", "Second report: "), span("Small", "small print for the committee, "), span("Big", "large print for the crews.")) +
            p("Head", "ANCHOR-C-TABLE Stations") + table(rows, 4) +
            '<text:section text:style-name="Cols" text:name="Two">' +
            p("Head", "ANCHOR-C-LEFT Winter") +
            p("Body", "ANCHOR-C-PARA1 " + prose(rnd, 8), note(1, "ANCHOR-C-NOTE1 Counted at dawn.")) +
            lst("Bullets", ["ANCHOR-C-BULLET Fuel for the lamp", ["ANCHOR-C-NESTED paraffin in casks", "wicks in boxes"], "Rope for the boat"]) +
            p("Body", span("B", "Bold opening words "), prose(rnd, 10), note(2, "ANCHOR-C-NOTE2 The second note sits on this page.")) +
            p("Head", "ANCHOR-C-RIGHT Spring") +
            p("Body", span("I", "Italic lead: "), prose(rnd, 12)) +
            language_lines() +
            lst("Numbers", ["ANCHOR-C-STEP1 open the shutters", "clean the glass", "light the lamp"]) +
            p("Body", prose(rnd, 14) + " ANCHOR-C-COLEND") + "</text:section>" +
            p("Head", "ANCHOR-C-LONG Closing") +
            p("Body", prose(rnd, 25) + " ANCHOR-C-END"))
    return fodt(body, "DejaVu Serif", "10pt")


def html_doc(rnd):
    cells = "".join("<tr><td>%s</td><td>%d</td><td>%d</td></tr>" % (m, rnd.randint(1, 9), rnd.randint(10, 40)) for m in ("May", "June", "July"))
    langs = "".join("<p><b>%s:</b> %s</p>" % (n, x(t)) for n, t in LINES)
    return ("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Harbour log</title>"
            "<style>body{font-family:'Liberation Sans';font-size:11pt} h1{font-family:'DejaVu Serif'} "
            "td,th{border:1px solid black;padding:3px} .mono{font-family:'DejaVu Sans Mono'}</style></head><body>"
            "<h1>ANCHOR-H-TITLE Harbour Log for the Summer</h1>"
            "<p>ANCHOR-H-PARA1 The <b>summer log</b> was kept by <i>two keepers</i> and a <b><i>visiting inspector</i></b>.</p>"
            "<h2>ANCHOR-H-TABLE Vessels</h2>"
            "<table style=\"border-collapse:collapse\"><tr><th>Month</th><th>Storms</th><th>Ships</th></tr>"
            "<tr><td colspan=\"2\">ANCHOR-H-MERGED spring total</td><td>41</td></tr>%s"
            "<tr><td rowspan=\"2\">ANCHOR-H-ROWSPAN August</td><td>3</td><td>19</td></tr><tr><td>5</td><td>23</td></tr></table>"
            "<h2>ANCHOR-H-LIST Tasks</h2><ul><li>ANCHOR-H-BULLET Paint the railings</li><li>Mend the nets</li>"
            "<li>Count the gulls</li></ul><ol><li>ANCHOR-H-STEP first step</li><li>second step</li></ol>"
            "<h2>Languages</h2>%s<p class=\"mono\">ANCHOR-H-MONO keeper --log summer.txt</p>"
            "<p>ANCHOR-H-LONG %s ANCHOR-H-END</p></body></html>\n") % (cells, langs, x(prose(rnd, 28)))


def markers_of(text):
    out = [w for w in text.replace("<", " ").replace(">", " ").split() if w.startswith("ANCHOR-")]
    out += [t for _, t in LINES]
    return out


def run(*args, timeout=None):
    return subprocess.run(list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)


def make(out):
    """Writes the documents' PDFs into `out` (nothing when LibreOffice is missing)."""
    soffice = shutil.which("soffice")
    if not soffice:
        return []
    os.makedirs(out, exist_ok=True)
    rnd = random.Random(11)
    docs = {"writer-report.fodt": report_doc(rnd), "writer-columns.fodt": columns_doc(rnd), "writer-html.html": html_doc(rnd)}
    made = []
    with tempfile.TemporaryDirectory() as work:
        profile = "file://" + os.path.join(work, "profile")
        for name, text in docs.items():
            open(os.path.join(work, name), "w", encoding="utf-8").write(text)
        jobs = [(["writer-report.fodt", "writer-columns.fodt"], "pdf:writer_pdf_Export", None, ""),
                (["writer-html.html"], "pdf:writer_pdf_Export", "HTML (StarWriter)", ""),
                (["writer-report.fodt"], 'pdf:writer_pdf_Export:{"UseTaggedPDF":{"type":"boolean","value":"true"}}', None, "-tagged")]
        for names, filt, infilter, suffix in jobs:
            target = os.path.join(work, "pdf" + suffix)
            args = [soffice, "-env:UserInstallation=" + profile, "--headless", "--norestore"]
            if infilter:
                args.append("--infilter=" + infilter)
            args += ["--convert-to", filt, "--outdir", target] + [os.path.join(work, n) for n in names]
            try:
                run(*args, timeout=240)
            except subprocess.TimeoutExpired:
                continue
            for n in names:
                pdf = os.path.join(target, os.path.splitext(n)[0] + ".pdf")
                if os.path.exists(pdf):
                    dest = os.path.splitext(n)[0] + suffix
                    shutil.copyfile(pdf, os.path.join(out, dest + ".pdf"))
                    made.append((dest, docs[n]))
    # The same document reshaped: object streams, linearized and encrypted (opens without a
    # password), and every page turned a quarter.
    if any(d == "writer-report" for d, _ in made):
        src = os.path.join(out, "writer-report.pdf")
        run("qpdf", "--object-streams=generate", "--linearize", "--encrypt", "", "keeper", "256", "--",
            src, os.path.join(out, "writer-report-secured.pdf"))
        run("qpdf", "--rotate=+90", src, os.path.join(out, "writer-report-rotated.pdf"))
        made += [("writer-report-secured", docs["writer-report.fodt"]), ("writer-report-rotated", docs["writer-report.fodt"])]
    names = []
    for dest, text in made:
        pdf = os.path.join(out, dest + ".pdf")
        if not os.path.exists(pdf):
            continue
        ref = os.path.join(out, dest + ".pdftotext.txt")
        if dest == "writer-report-rotated":
            # pdftotext loses the reading order of turned pages (it reads the table and the columns
            # across each other); the words of the upright original are the reference.
            shutil.copyfile(os.path.join(out, "writer-report.pdftotext.txt"), ref)
        else:
            run("pdftotext", pdf, ref)
        open(os.path.join(out, dest + ".markers"), "w", encoding="utf-8").write("\n".join(markers_of(text)) + "\n")
        names.append(dest)
    return names
