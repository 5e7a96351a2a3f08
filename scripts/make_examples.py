#!/usr/bin/env python3
"""Writes the sample Keldra database into examples/.

The sample is a small customer list, CUSTOMER.DBF, with every kind of companion file a Keldra
user keeps beside it, and one form letter. The bytes are the same on every run, so the files can
be kept in the repository and compared with what this script writes:

    scripts/make_examples.py            write examples/
    scripts/make_examples.py --check    exit 1 when examples/ differs from what would be written
"""

import os
import struct
import sys

CRLF = b"\r\n"
END_OF_FILE = b"\x1a"

# The table: name, type, length, decimals.
FIELDS = [
    ("CUSTNO", "N", 6, 0),
    ("NAME", "C", 30, 0),
    ("CITY", "C", 20, 0),
    ("STATE", "C", 2, 0),
    ("BALANCE", "N", 10, 2),
    ("SINCE", "D", 8, 0),
    ("ACTIVE", "L", 1, 0),
]
FIELD_NUMBER = {name: i + 1 for i, (name, _, _, _) in enumerate(FIELDS)}
CALC_NUMBER_BASE = len(FIELDS)  # calculated fields are numbered after the table's fields

# Deleted, customer number, name, city, state, balance, customer since, active.
CUSTOMERS = [
    (False, 100101, "Acme Hardware & Supply", "Seattle", "WA", 1250.75, "19830412", True),
    (False, 100102, "Baxter Office Products", "Portland", "OR", 0.00, "19840105", True),
    (False, 100103, "Coastal Marine Outfitters", "San Diego", "CA", 3420.10, "19820917", True),
    (False, 100104, "Delta Printing Company", "Sacramento", "CA", 87.50, "19850622", True),
    (False, 100105, "Evergreen Landscaping", "Tacoma", "WA", 0.00, "19810310", False),
    (False, 100106, "Frontier Feed & Grain", "Boise", "ID", 612.00, "19860814", True),
    (False, 100107, "Golden Gate Bakery", "San Francisco", "CA", 145.25, "19870201", True),
    (False, 100108, "Highland Auto Parts", "Spokane", "WA", 2210.00, "19840730", True),
    (True, 100109, "Ironwood Furniture", "Eugene", "OR", 0.00, "19830118", False),
    (False, 100110, "Juniper Travel Agency", "Reno", "NV", 980.40, "19851111", True),
    (False, 100111, "Keystone Electric", "Las Vegas", "NV", 4315.60, "19861003", True),
    (False, 100112, "Lakeside Dental Group", "Salem", "OR", 320.00, "19870925", True),
]
LAST_UPDATE = (88, 3, 15)  # years since 1900, month, day


def lines(*texts):
    """CR LF text from str lines (Latin-1, so the report's 223s stay single bytes)."""
    return b"".join(t.encode("latin-1") + CRLF for t in texts)


def packed(text):
    """A layout line with its leading blanks packed into the first character."""
    body = text.lstrip(" ")
    return chr(33 + len(text) - len(body)) + body


def at(*pieces):
    """A line with each text starting at its column (columns count from 1)."""
    line = ""
    for column, text in pieces:
        assert len(line) < column
        line = line.ljust(column - 1) + text
    return line


def page(rows):
    """22 packed layout lines from a {row: text} map (rows count from 1)."""
    return [packed(rows.get(row, "")) for row in range(1, 23)]


def dbf():
    header_length = 32 + 32 * len(FIELDS) + 1
    record_length = 1 + sum(length for _, _, length, _ in FIELDS)
    out = bytearray()
    out += struct.pack("<B3BIHH20x", 0x03, *LAST_UPDATE, len(CUSTOMERS), header_length,
                       record_length)
    for name, kind, length, decimals in FIELDS:
        out += struct.pack("<11sc4xBB14x", name.encode("ascii"), kind.encode("ascii"), length,
                           decimals)
    out += b"\x0d"
    for deleted, custno, name, city, state, balance, since, active in CUSTOMERS:
        record = "*" if deleted else " "
        record += f"{custno:6d}" + f"{name:<30}" + f"{city:<20}" + f"{state:<2}"
        record += f"{balance:10.2f}" + since + ("T" if active else "F")
        assert len(record) == record_length
        out += record.encode("ascii")
    out += END_OF_FILE
    return bytes(out)


def drf():
    """The directory record: screen colours, the index names with their key fields, and two
    settings. 256 bytes; the bytes nothing reads are zero."""
    record = bytearray(256)
    colours = [14, 15, 11, 1, 10, 12, 7, 3]  # words at offsets 0, 2, ... 14; 6 is the background
    struct.pack_into("<8h", record, 0, *colours)
    indexes = [("CUSTNO", FIELD_NUMBER["CUSTNO"]), ("CUSTNAME", FIELD_NUMBER["NAME"]),
               ("CUSTSTAT", FIELD_NUMBER["STATE"])]
    for slot in range(5):
        name = indexes[slot][0] if slot < len(indexes) else ""
        record[16 + 8 * slot:24 + 8 * slot] = f"{name:<8}".encode("ascii")
        number = indexes[slot][1] if slot < len(indexes) else 0
        struct.pack_into("<h", record, 89 + 2 * slot, number)
    struct.pack_into("<h", record, 56, 1)  # the index in use
    struct.pack_into("<b", record, 84, 3)
    return bytes(record)


def form_entry(page_number, row, column, field, length, line_length, n12, n13, entry_text,
               name):
    return [f"{page_number}, {row}, {column}, {field}, {length}, {line_length}, {n12}, {n13}, 0",
            entry_text, name]


def ifa():
    calc = CALC_NUMBER_BASE + 1
    entries = [
        form_entry(1, 4, 20, FIELD_NUMBER["CUSTNO"], 6, 6, 2, 2, "N", "CUSTNO"),
        form_entry(1, 6, 20, FIELD_NUMBER["NAME"], 30, 30, 1, 1, "N", "NAME"),
        form_entry(1, 8, 20, FIELD_NUMBER["CITY"], 20, 20, 1, 1, "N", "CITY"),
        form_entry(1, 8, 52, FIELD_NUMBER["STATE"], 2, 2, 1, 1, "N", "STATE"),
        form_entry(1, 10, 20, FIELD_NUMBER["SINCE"], 8, 8, 1, 1, "N", "SINCE"),
        form_entry(2, 4, 26, FIELD_NUMBER["BALANCE"], 10, 10, 2, 2, "N", "BALANCE"),
        form_entry(2, 6, 26, calc, 12, 12, 2, 2, "Y", "BALDUE"),
        form_entry(2, 8, 26, FIELD_NUMBER["ACTIVE"], 1, 1, 1, 1, "N", "ACTIVE"),
    ]
    rule = "-" * 78
    page1 = page({
        1: " !Date                      CUSTOMER ENTRY                        Page !Page",
        2: " " + rule,
        4: "    Customer No. :",
        6: "    Name         :",
        8: "    City         :                         State :",
        10: "    Since        :",
        21: " " + rule,
        22: "   F10 Next page    PgDn Next customer    PgUp Previous customer    Esc Done",
    })
    page2 = page({
        1: " !Date                      ACCOUNT STATUS                        Page !Page",
        2: " " + rule,
        4: "    Balance            :",
        6: "    With service charge:",
        8: "    Account active     :     (T = yes, F = no)",
        21: " " + rule,
        22: "   F10 First page    PgDn Next customer    PgUp Previous customer    Esc Done",
    })
    text = ["Customer Entry",
            "1",
            "BALDUE", "12, 78, 2", "BALANCE * 1.015", "0", "",
            str(len(entries))]
    for entry in entries:
        text += entry
    text += ["2"] + page1 + page2
    text += ["1, 0, 1, 0, 1, 1, 0"]
    return lines(*text)


def ifb():
    calc = CALC_NUMBER_BASE + 1
    entries = [
        form_entry(1, 5, 22, FIELD_NUMBER["CUSTNO"], 6, 6, 2, 2, "N", "CUSTNO"),
        form_entry(1, 7, 22, FIELD_NUMBER["NAME"], 30, 30, 1, 1, "N", "NAME"),
        form_entry(1, 9, 22, FIELD_NUMBER["BALANCE"], 10, 10, 2, 2, "N", "BALANCE"),
        form_entry(1, 11, 22, calc, 8, 8, 1, 1, "Y", "STATUS"),
    ]
    page1 = page({
        1: "                            CUSTOMER QUICK LOOKUP",
        2: "                                   !Date",
        5: "      Customer No. :",
        7: "      Name         :",
        9: "      Balance      :",
        11: "      Status       :",
        14: "      Type a customer number and press Enter to find the customer.",
        22: "                                                                Page !Page",
    })
    text = ["Customer Quick Lookup",
            "1",
            "STATUS", "8, 67, 0", 'IIF(ACTIVE, "Active", "Closed")', "0", "",
            str(len(entries))]
    for entry in entries:
        text += entry
    text += ["1"] + page1
    text += ["1, 1, 1, 0, 1, 1, 0", "Press F2 to look up another customer"]
    return lines(*text)


def lba():
    calc = CALC_NUMBER_BASE + 1
    entries = [
        # row, column, field, number 12, length, number 13
        ["1, 1, %d, 1, 30, 0" % FIELD_NUMBER["NAME"], "N", "NAME"],
        ["2, 14, %d, 1, 6, 0" % FIELD_NUMBER["CUSTNO"], "N", "CUSTNO"],
        ["3, 1, %d, 1, 25, 0" % calc, "N", "CITYLINE"],
        ["4, 16, %d, 1, 8, 0" % FIELD_NUMBER["SINCE"], "N", "SINCE"],
    ]
    label_lines = [
        packed(""),
        packed("Account No.:"),
        packed(""),
        packed("Customer since"),
        packed("          Printed !Date"),
    ]
    text = ["Customer File Folder Labels",
            "%d, 35, %d, 1, 2, 1, 0, 0" % (len(entries), len(label_lines)),
            "1",
            "CITYLINE", "25, 67, 0", 'TRIM(CITY) + ", " + STATE', "0", ""]
    for entry in entries:
        text += entry
    text += label_lines
    return lines(*text)


def report_entry(field, row, column, length, section, summary, name):
    # field number, row (from 1), column, line length, length, numbers 12 and 13, old section
    return [f"{field}, {row}, {column}, {length}, {length}, 0, 0, {section}", "N", summary, name]


def rpa():
    width = 80
    calc = CALC_NUMBER_BASE + 1
    # Old sections in file order: report header, page header, titles, group 1 to 3 headers,
    # detail, group 3 to 1 footers, page footer, summary.
    sections = ["0, 0, 0", "3, 2, 3", "2, 2, 3", "2, 1, 0", "0, 0, 0", "0, 0, 0", "1, 2, 3",
                "0, 0, 0", "0, 0, 0", "3, 1, 0", "3, 2, 3", "3, 2, 3"]
    report_text = [
        # page header
        at((1, "!Date"), (28, "CUSTOMER BALANCES BY STATE"), (71, "Page !Page")),
        "",
        "",
        # titles
        at((1, "Cust No"), (10, "Customer Name"), (42, "City"), (62, "Balance"),
           (71, "Svc Chg")),
        at((1, "-" * 6), (10, "-" * 30), (42, "-" * 15), (59, "-" * 10), (71, "-" * 7)),
        # group 1 header: the state
        "State:",
        "",
        # detail
        "",
        # group 1 footer
        at((59, "-" * 10)),
        at((21, "Customers:"), (41, "Total for state:")),
        "",
        # page footer
        "",
        at((59, "-" * 10)),
        at((46, "Page total:")),
        # summary
        at((59, "=" * 10), (71, "=" * 7)),
        at((1, "Customers:"), (21, "Average:"), (45, "Grand total:")),
        "Printed !Date at !Time",
    ]
    report_text.append("\xdf" * width)  # the closing rule, read and not kept
    entries = [
        report_entry(FIELD_NUMBER["STATE"], 1, 8, 2, 4, "", "STATE"),
        report_entry(FIELD_NUMBER["CUSTNO"], 1, 1, 6, 7, "", "CUSTNO"),
        report_entry(FIELD_NUMBER["NAME"], 1, 10, 30, 7, "", "NAME"),
        report_entry(FIELD_NUMBER["CITY"], 1, 42, 15, 7, "", "CITY"),
        report_entry(FIELD_NUMBER["BALANCE"], 1, 59, 10, 7, "", "BALANCE"),
        report_entry(calc, 1, 71, 7, 7, "", "SVCCHG"),
        report_entry(FIELD_NUMBER["CUSTNO"], 2, 32, 6, 10, "C", "CUSTNO"),
        report_entry(FIELD_NUMBER["BALANCE"], 2, 59, 10, 10, "T", "BALANCE"),
        report_entry(FIELD_NUMBER["BALANCE"], 3, 59, 10, 11, "T", "BALANCE"),
        report_entry(FIELD_NUMBER["CUSTNO"], 2, 12, 6, 12, "C", "CUSTNO"),
        report_entry(FIELD_NUMBER["BALANCE"], 2, 30, 10, 12, "A", "BALANCE"),
        report_entry(FIELD_NUMBER["BALANCE"], 2, 59, 10, 12, "T", "BALANCE"),
        report_entry(calc, 2, 71, 7, 12, "T", "SVCCHG"),
    ]
    text = ["Customer Balances by State"]
    text += sections
    text += [str(len(report_text))] + report_text
    text += ["1", "BALANCE * 0.015", "SVCCHG", "78, 7, 2", "0", ""]
    text += [str(len(entries))]
    for entry in entries:
        text += entry
    text += ["1", "%d, 1, 0, 0" % FIELD_NUMBER["STATE"]]
    text += ["%d, 0, 1, 0" % width]
    return lines(*text)


def brw():
    # column, field number, characters shown, characters per line
    columns = [
        (1, "CUSTNO", 6, 6),
        (9, "NAME", 24, 30),
        (35, "CITY", 15, 20),
        (52, "STATE", 2, 2),
        (56, "BALANCE", 10, 10),
        (68, "SINCE", 8, 8),
        (78, "ACTIVE", 1, 1),
    ]
    text = ["Customer List", str(len(columns))]
    text += ["%d, %d, %d, %d" % (column, FIELD_NUMBER[name], shown, per_line)
             for column, name, shown, per_line in columns]
    return lines(*text)


NO_TRAILER = "0,0,0,,,,,,"


def rule(name, numbers, text_1="", text_2="", text_3="", items=(), text_4="", text_5="",
         trailer=NO_TRAILER):
    """One rule group: the field, its seven numbers, three texts, the choice list (its count,
    then the items on one line), two more texts and the trailer."""
    return [name, numbers, text_1, text_2, text_3, str(len(items)), ",".join(items), text_4,
            text_5, trailer]


def rul():
    groups = [
        rule("CUSTNO", "1, 1, 100000, 999999, 1, 0, 0",
             text_3="Customer numbers run from 100000 to 999999"),
        rule("NAME", "2, 1, 0, 0, 0, 0, 0", text_1="!", text_3="Every customer needs a name"),
        rule("CITY", "3, 0, 0, 0, 0, 0, 0"),
        rule("STATE", "4, 1, 0, 0, 1, 0, 0", text_1="!!",
             text_3="Use the two-letter state code",
             items=("CA", "ID", "NV", "OR", "WA")),
        rule("BALANCE", "5, 0, -5000, 50000, 1, 0, 2", text_1="99999.99",
             text_3="Balances over 50000 need the manager's approval"),
        rule("SINCE", "6, 0, 0, 0, 0, 0, 0", text_1="99/99/99", text_2="MM/DD/YY",
             text_3="The date of the first order", text_4="01/01/1980",
             trailer="1,0,10,Customer since,,,,,"),
        rule("ACTIVE", "7, 0, 0, 0, 0, 0, 0", text_1="Y", text_4="T"),
    ]
    text = [str(len(groups))]
    for group in groups:
        text += group
    return lines(*text)


def letter():
    text = [
        "!Date",
        "",
        "<NAME>",
        "<CITY>, <STATE>",
        "",
        "Dear Customer,",
        "",
        "Thank you for your business since <SINCE>. We value every customer",
        "in <STATE> and look forward to serving you again.",
        "",
        "<.IF BALANCE > 0>",
        "Our records show a balance of $<BALANCE> on account <CUSTNO> as of",
        "!Date. Please send your payment at your earliest convenience.",
        "<.ELSE>",
        "Your account is paid in full. Thank you!",
        "<.ENDIF>",
        "",
        "Sincerely,",
        "",
        "",
        "Accounts Department",
        "                                                              Page !Page",
    ]
    return lines(*text) + END_OF_FILE


FILES = {
    "CUSTOMER.DBF": dbf,
    "CUSTOMER.DRF": drf,
    "CUSTOMER.IFA": ifa,
    "CUSTOMER.IFB": ifb,
    "CUSTOMER.LBA": lba,
    "CUSTOMER.RPA": rpa,
    "CUSTOMER.BRW": brw,
    "CUSTOMER.RUL": rul,
    "LETTER.TXT": letter,
}


def main(argv):
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = os.path.join(top, "examples")
    check = argv[1:] == ["--check"]
    if argv[1:] and not check:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    different = []
    os.makedirs(folder, exist_ok=True)
    for name, make in FILES.items():
        path = os.path.join(folder, name)
        data = make()
        if check:
            try:
                with open(path, "rb") as existing:
                    if existing.read() != data:
                        different.append(name)
            except OSError:
                different.append(name)
        else:
            with open(path, "wb") as out:
                out.write(data)
    for name in different:
        print(f"examples/{name} differs from what scripts/make_examples.py writes")
    return 1 if different else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
