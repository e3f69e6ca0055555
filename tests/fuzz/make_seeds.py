#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into corpus/<target>/.

The seeds are ordinary, valid inputs (well-formed spectra, replies an
instrument gives, a profile as the program writes it); the fuzzer grows its own
corpus from them. Regression seeds of mended faults are kept beside them under
names starting with "regress-" and are not written by this script."""
import json
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def i32(v):
    return struct.pack(">i", v)


def f64(v):
    return struct.pack(">d", v)


def spectrum(count, short, long, values, norm=1.0):
    return i32(count) + f64(short) + f64(long) + f64(norm) + b"".join(f64(v) for v in values)


def xspect():
    smooth = [((400 + i * 5 - 500) ** 2) / 100.0 for i in range(41)]
    put("fuzz_xspect", "interpolate-linear", b"\x00" + spectrum(41, 400, 600, smooth) + f64(452.5))
    put("fuzz_xspect", "interpolate-cubic", b"\x00" + spectrum(21, 400, 600, smooth[::2]) + f64(517.0))
    flat = [1.0] * 81
    put("fuzz_xspect", "convert-1931", b"\x01\x03" + spectrum(81, 380, 780, flat) + b"\x00")
    put("fuzz_xspect", "convert-1964", b"\x01\x04" + spectrum(81, 380, 780, flat) + b"\x00")
    bar = [max(0.0, 1.0 - abs(i - 24) / 24.0) for i in range(48)]
    observer = b"".join(spectrum(48, 360, 830, bar) for _ in range(3))
    put("fuzz_xspect", "convert-custom", b"\x02" + observer + spectrum(81, 380, 780, flat))
    put("fuzz_xspect", "dmatrix", b"\x03" + i32(1) + i32(3) + i32(-2) + i32(4))
    m = [0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505]
    put("fuzz_xspect", "three-by-three", b"\x04" + b"".join(f64(v) for v in m + m[::-1]))


def sercom():
    put("fuzz_sercom_read", "one-reply", bytes([64, 1]) + b"\r\n" + b"OK00,P1,7,95.05,100.0,108.88\r")
    put("fuzz_sercom_read", "two-lines", bytes([128, 2]) + b"\r\n" + b"OK00\rOK00,1,2\r")
    put("fuzz_sercom_read", "byte-count", bytes([32, 5]) + b"\n" + b"\x02\x10\x20\x30\x40\x50")


IDENTITY = b"OK00,CA-410,0,CA-410         ,1.20.0000,51000001"
CONFIG = [b"OK00,7", b"OK00,0", b"OK00,5", b"OK00,CH05      ", b"OK00,0", b"OK00,1", b"OK00,0",
          b"OK00,1", b"OK00,1", b"OK00,0.0000", b"OK00,60.00", b"OK00,100.0", b"OK00,0",
          b"OK00,0", b"OK00,2", b"OK00,0", b"OK00,0", b"OK00,60.00"]
MEASURE = b"OK00,P1,7,95.0500,100.0000,108.8800,0.0000,0"


def channel(ch, name=b"USER      "):
    values = b",".join(b"%.4f" % v for v in [95.0, 100.0, 108.0, 41.0, 21.0, 2.0, 35.0, 71.0, 11.0,
                                               18.0, 7.0, 95.0] * 2)
    return (b"OK00,CH%02d,P1,0,0,CA-410,2," % ch) + name + b",0,7,0,0,0," + values + b",2024,5,6,7,8,9"


def ca410():
    init = [IDENTITY, b"OK00", b"OK00"] + CONFIG + [b"OK00,0,1", b"OK00"]
    seeds = {
        "init": (0, [IDENTITY] + init),
        "info": (1, [IDENTITY] + init),
        "stat": (2, [IDENTITY] + CONFIG),
        "measure": (3, [IDENTITY] + init + [MEASURE]),
        "callist": (4, [IDENTITY] + [channel(c) if c in (3, 7) else b"OK00,CH%02d,P1,0,0,CA-410,0" % c
                                     for c in range(1, 100)]),
        "calfile": (5, [IDENTITY, channel(5)]),
        "user-calibration": (6, [IDENTITY, b"OK00", b"OK00"] + [MEASURE, b"OK00"] * 4 + [b"OK00", b"OK00"]),
        "settings": (7, [IDENTITY] + [b"OK00"] * 6 + [MEASURE, b"OK00,7", b"OK00,0,1", channel(9)]),
        "warning-and-error": (0, [IDENTITY, IDENTITY, b"OK10", b"ER10"]),
    }
    for name, (op, replies) in seeds.items():
        put("fuzz_ca410_device", name, bytes([op, 9]) + b"\n".join(replies))


def profile():
    # Qt 5.1 data stream: magic, version, type - 1, serial number (UTF-16), matrix.
    serial = "51000001".encode("utf-16-be")
    matrix = i32(3) + i32(3) + b"".join(f64(v) for v in [1.01, 0.02, -0.01, 0.0, 0.98, 0.01, 0.0, 0.0, 1.03])
    data = i32(0x12345678) + i32(0x01000002) + i32(6) + struct.pack(">I", len(serial)) + serial + matrix
    put("fuzz_alignmentprofile", "ca410", data)
    put("fuzz_matrix", "stream", b"\x00" + matrix)
    put("fuzz_matrix", "text-read", b"\x01\x02\x02" + b"Rows: 3\nCols: 3\nData:\n1\n0\n0\n0\n1\n0\n0\n0\n1\n")
    put("fuzz_matrix", "text-input", b"\x02\x01\x01" + b"[[1, 2], [3, 4]]")


def referencefile():
    # REF.csv as a reference instrument's values are kept: a header, one line
    # per colour in any order, comments and blank lines.
    rows = [("red", "41.24", "21.26", "1.93"), ("green", "35.76", "71.52", "11.92"),
            ("blue", "18.05", "7.22", "95.05"), ("white", "95.05", "100.00", "108.90")]
    lines = [",".join(r) for r in rows]
    put("fuzz_referencefile", "plain", ("colour,X,Y,Z\n" + "\n".join(lines) + "\n").encode())
    put("fuzz_referencefile", "comments-any-order",
        ("# measured 2024-05-06\nColor,X,Y,Z\n\n" + "\n".join(reversed(lines)) + "\n").encode())
    put("fuzz_referencefile", "crlf-spaces-exponents",
        b"colour, X, Y, Z\r\nRED, 4.124e1, 2.126E+01, 1.93\r\nGreen,35.76,71.52,11.92\r\n"
        b"blue,18.05,7.22,95.05\r\nwhite,+95.05,100,108.9")


def matrixtext():
    put("fuzz_matrixtext", "identity", b"1,0,0;0,1,0;0,0,1")
    put("fuzz_matrixtext", "spaced-exponents", b" 1.5, 0, 0 ; 0,1,0.25; 0,0,1e-3")
    put("fuzz_matrixtext", "signs", b"1.01,-0.02,+0.003;-1e-2,0.98,.01;0.,0,1.03")


def tablepaste():
    # Rows, columns, current row and column, cells filled; then the text.
    put("fuzz_tablepaste", "spreadsheet-block", bytes([4, 3, 0, 0, 0x0f]) + b"41.24\t21.26\t1.93\n35.76\t71.52\t11.92\n")
    put("fuzz_tablepaste", "commas-from-second-cell", bytes([4, 3, 1, 1, 0xff]) + b"1.5,2.5\n3,4e-2\n")
    put("fuzz_tablepaste", "no-current-cell", bytes([2, 2, 2, 2, 0x00]) + b" 7 \r\n")
    put("fuzz_tablepaste", "word-refused", bytes([4, 3, 0, 0, 0xaa]) + b"1\tred\t3\n")


def monitor():
    put("fuzz_cmonitor", "session", b"MES,1\r\xffMDR,1\r\xffMES,0\r")
    put("fuzz_cmonitor", "crlf-and-noise", b"\r\nMES,1\r\n\xffxyz\rMDR,1\r")


def drivers():
    # Whole sessions: opening, a reading and letting go, each reply in the
    # length and form the driver asks for, in the order it asks.
    ff = b"\xff"

    def crlf(*lines):
        return [line + b"\r\n" for line in lines]

    # CR-100: identity, model, the three mode lists with their choices, manual
    # sync with its frequency; then the operation the first byte picks.
    cr100 = crlf(b"OK:RC:ID:CR100-0042", b"OK:RC:Model:CR-100",
                 b"OK:RC:UserCalibMode:2", b"1,Factory", b"2,User", b"OK:RS:UserCalibMode:User",
                 b"OK:RC:Matrix:1", b"0,Matrix0", b"OK:RS:Matrix:0",
                 b"OK:RC:Match:None",
                 b"OK:RC:SyncMode:2", b"0,None", b"1,Manual", b"OK:RS:SyncMode:Manual",
                 b"OK:RS:SyncFreq:60.00 Hz")
    reading = crlf(b"OK:M", b"OK:RM:XYZ:95.05,100.0,108.88")
    put("fuzz_crxxx", "cr100-measure", b"\x00" + ff.join(cr100 + reading))
    put("fuzz_crxxx", "cr100-dark", b"\x00" + ff.join(cr100 + crlf(b"ER:-304:Low luminance")))
    put("fuzz_crxxx", "cr100-sync-frequency", b"\x05" + ff.join(
        cr100 + crlf(b"OK:RC:MinSyncFreq:10.00 Hz", b"OK:RC:MaxSyncFreq:240.00 Hz", b"OK:SM:SyncFreq")))
    cr250 = crlf(b"OK:RC:ID:CR250-0042", b"OK:RC:Model:CR-250",
                 b"OK:RC:Speed:2", b"0,Normal", b"1,Fast", b"OK:RS:Speed:Fast",
                 b"OK:RC:SyncMode:1", b"0,None", b"OK:RS:SyncMode:None")
    put("fuzz_crxxx", "cr250-measure", b"\x00" + ff.join(cr250 + reading))
    put("fuzz_crxxx", "cr250-speed", b"\x06" + ff.join(cr250 + crlf(b"OK:SM:Speed")))

    # CS-2000: fixed-length replies. Remote mode, identity, a measurement of
    # three seconds, its end (busy once), the reading, remote mode off.
    ok = b"OK00\r\n"
    identity = b"OK00,CS-2000 ,10,1234567\r\n"
    xyz = b"OK00,9.505e+01,1.000e+02,1.089e+02\r\n"
    assert len(identity) == 26 and len(xyz) == 36
    put("fuzz_cs2000", "measure", b"\x01" + ff.join([ok, identity, b"OK00,003\r\n", b"ER20\r\n", ok, xyz, ok]))
    put("fuzz_cs2000", "measure-and-cancel", b"\x03" + ff.join([ok, identity, b"OK00,003\r\n", ok, xyz, ok, ok]))

    # PR-6xx: remote-mode banner, serial number, units, exposure, a reading.
    status = b"00000\r\n"
    serial = b"00000,12345678\r\n"
    measured = b"00000,0,9.505e+01,1.000e+02,1.089e+02\r\n"
    assert len(serial) == 16 and len(measured) == 39
    put("fuzz_pr6xx", "measure", b"\x01" + ff.join([b" REMOTE MODE", serial, status, status, measured]))

    # K-10: "N5", X, Y and Z each as mantissa high, low and exponent, CR LF, padding.
    package = b"N5" + bytes([0x5f, 0x0d, 8, 0x64, 0x00, 8, 0x6c, 0xe1, 8]) + b"\r\n\x00\x00"
    assert len(package) == 15
    put("fuzz_k10port", "package", b"\x00" + package)


def librarysensors():
    # Driver byte, operations up to 0xff, then the library's answers: a code
    # byte (0 is success) before each call's output, little-endian numbers.
    def xyz(x, y, z):
        return struct.pack("<3d", x, y, z)

    def text(value, size):
        return value.ljust(size, b" ")[:size]

    def callist(entries, name_size, with_count, loop=0):
        data = bytes([len(entries)]) + (b"\x00" if with_count else b"")
        for index, name in entries:
            data += bytes([index]) + text(name, name_size)
        return data + bytes([loop])

    saved = bytes([6, 3]) + b"USER3\x00" + bytes([144, 128, 128, 128, 144, 128, 128, 128, 144])
    cal_ops = bytes([4, 5, 0, 5, 1]) + saved + bytes([7, 3, 8])
    ca410_init = b"\x00\x00" + b"\x00" + b"\x00" + text(b"CA-410", 32) + text(b"51000001", 32) + text(b"1.20", 16)
    k10_init = b"\x00\x00" + b"\x00" + b"\x00" + text(b"K-10A", 32) + text(b"K10-0042", 32) + text(b"2.3", 32)
    i1d3_init = (b"\x00\x00" + b"\x00" + b"\x00" + text(b"i1Display Pro", 34) + text(b"A01234", 32)
                 + text(b"2.28", 32) + text(b"2019-04-01", 32) + b"\x00" + struct.pack("<i", 1)
                 + b"\x00" + struct.pack("<iid", 0, 1, 0.2) + b"\x00")
    bright, dim = xyz(95.05, 100.0, 108.88), xyz(0.9, 1.0, 1.1)
    seeds = {
        "ca410-measure": (0, [1, 2, 8, 9], ca410_init + b"\x00" + bright + b"\x00"),
        "ca410-dim": (0, [1, 2, 8], ca410_init + b"\x00" + dim + b"\x00" + dim + b"\x00"),
        "ca410-callist": (0, [4, 8], ca410_init + b"\x00"
                          + callist([(1, b"WHITE"), (3, b"PANEL-A")], 11, True) + b"\x00" + b"\x00"),
        "ca410-cyclic": (0, [4], ca410_init + b"\x00" + callist([(1, b"A"), (2, b"B")], 11, True, 0x80)
                         + b"\x00\x00"),
        "ca410-open-fails": (0, [0, 1], b"\xe0" + struct.pack("<i", 7) + b"\xe0" + struct.pack("<i", 7)),
        "k10-measure": (1, [1, 2, 8], k10_init + b"\x00" + bright + b"\x00"),
        "k10-dim": (1, [1, 2], k10_init + b"\x00" + dim + b"\x00" + dim + b"\x00"),
        "k10-calibration": (1, list(cal_ops), k10_init + b"\x00" + callist([(0, b"Factory"), (1, b"User")], 20, False)
                            + b"\x00" + b"\x00" + struct.pack("<i", 0) + text(b"Factory", 20)
                            + struct.pack("<9d", 1, 0, 0, 0, 1, 0, 0, 0, 1) + b"\x00" * 4),
        "i1d3-measure": (2, [1, 2, 8], i1d3_init + b"\x00" + b"\x00" + bright + b"\x00\x00"),
        "i1d3-slow": (2, [10, 60, 1, 2, 1, 2, 8], i1d3_init + (b"\x00" + b"\x00" + bright + b"\x00") * 3),
        "i1d3-calibration": (2, list(cal_ops), i1d3_init + b"\x00" + callist([(0, b"Factory"), (2, b"User")], 20, True)
                             + b"\x00" + b"\x00" + struct.pack("<i", 0) + text(b"Factory", 20)
                             + struct.pack("<9d", 1, 0, 0, 0, 1, 0, 0, 0, 1) + b"\x00" * 4),
        "i1d3-init-fails": (2, [0], b"\x00\x00" + b"\xe0" + struct.pack("<i", 0x40015) + b"\x00"),
    }
    for name, (driver, ops, answers) in seeds.items():
        put("fuzz_librarysensors", name, bytes([driver]) + bytes(ops) + b"\xff" + answers)


def matchingsession():
    # A session file as the program writes it: both instruments, the patches,
    # every reading with its time and why it was taken again; one stopped
    # early, and a failed reading that gave no number.
    def reading(xyz, second, rejected=None):
        return {"xyz": xyz, "time": "2026-12-08T02:01:%02d.%03dZ" % (second, second * 7), "rejected": rejected}

    def patch(name, r, g, b, sensor=(), reference=()):
        return {"name": name, "r": r, "g": g, "b": b, "training": name in ("red", "green", "blue", "white"),
                "sensor": list(sensor), "reference": list(reference)}

    def session(patches, stopped=None):
        return json.dumps({
            "format_version": 1,
            "instruments": [
                {"role": "sensor", "type_name": "i1Display Pro", "type_number": 3, "serial_number": "A01",
                 "port": ""},
                {"role": "reference", "type_name": "CS-2000", "type_number": 5, "serial_number": "9876",
                 "port": "/dev/ttyUSB0"}],
            "started": "2026-12-08T02:00:00.000Z", "ended": "2026-12-08T02:09:59.999Z",
            "repeats": 2, "luminance_floor": 0.05, "patches": patches, "stopped_at": stopped}, indent=1).encode()

    full = [patch("red", 255, 0, 0, [reading([41.24, 21.26, 1.93], 1), reading([41.25, 21.27, 1.94], 2)],
                  [reading([42.0, 22.0, 2.0], 3), reading([0.1, 0.01, 0.1], 4, "below floor"),
                   reading([42.1, 22.1, 2.1], 5)]),
            patch("green", 0, 255, 0, [reading([35.76, 71.52, 11.92], 6)], [reading([36, 72, 12], 7)]),
            patch("blue", 0, 0, 255, [reading([18.05, 7.22, 95.05], 8)], [reading([18, 7.2, 95], 9)]),
            patch("white", 255, 255, 255, [reading([95.05, 100.0, 108.9], 10)], [reading([95, 100, 109], 11)]),
            patch("grey 50", 128, 128, 128, [reading([20.3, 21.4, 23.3], 12), reading([20.3, 91.4, 23.3], 13,
                                                                                        "outlier")],
                  [reading([20, 21, 23], 14)])]
    put("fuzz_matchingsession", "complete", session(full))
    stopped = full[:2] + [patch("blue", 0, 0, 255, [reading([None, None, None], 15, "failed")]),
                          patch("white", 255, 255, 255)]
    put("fuzz_matchingsession", "stopped-failed", session(stopped, {"patch": "blue", "reason": "no answer"}))
    put("fuzz_matchingsession", "no-patches", session([]))


def patchset():
    put("fuzz_patchset", "default-like",
        b"name,r,g,b\nred,255,0,0\ngreen,0,255,0\nblue,0,0,255\nwhite,255,255,255\ncyan,0,255,255\n"
        b"grey 50,128,128,128\nskin,194,150,130\n")
    put("fuzz_patchset", "crlf-blank-case", b"\r\nWhite, 250,251,252\r\n\r\nRED,200,0,0\r\ngreen,0,200,0\r\n"
        b"Blue,0,0,200")


def plotinput():
    # The first byte picks the reader: even the point list, odd a certificate
    # (bit 1: the method "fcmm" asked for).
    put("fuzz_plotinput", "points",
        b"\x00name,x,y\nRed,0.64,0.33\n\"a, b\",0.3127,0.3290\n\nWhite,0.31,0.33\n")
    put("fuzz_plotinput", "points-bad", b"\x00Red;0.64;0.33\n")
    identity = [[1, 0, 0], [0, 1, 0], [0, 0, 1]]
    patches = [{"name": n, "training": True, "reference_xyz": r, "corrected_xyz": c} for n, r, c in [
        ("red", [41.24, 21.26, 1.93], [41.30, 21.26, 1.95]),
        ("green", [35.76, 71.52, 11.92], [35.70, 71.52, 11.95]),
        ("white", [95.05, 100.0, 108.9], [95.2, 100.0, 108.8])]]
    certificate = json.dumps({"methods": [{"name": "four-colour", "matrix": identity, "patches": patches},
                                          {"name": "fcmm", "matrix": identity, "patches": patches[:2]},
                                          {"name": "least-squares", "matrix": None, "patches": []}],
                              "recommended": "four-colour", "verdict": "pass"}, indent=1).encode()
    put("fuzz_plotinput", "certificate", b"\x01" + certificate)
    put("fuzz_plotinput", "certificate-fcmm", b"\x03" + certificate)


def recordtext():
    # The first byte picks the reader: 0 the location, 1 a time, 2 a unit.
    put("fuzz_recordtext", "location-file", b"\x00records.sqlite")
    put("fuzz_recordtext", "location-server", b"\x00postgresql://line:secret@db-host:5433/records")
    put("fuzz_recordtext", "location-socket", b"\x00postgresql://lumaserve@%2Frun%2Fpostgresql/records?port=5432")
    put("fuzz_recordtext", "location-ipv6", b"\x00postgres://[::1]:5432/line")
    put("fuzz_recordtext", "time", b"\x012026-12-08T09:15:02.025Z")
    put("fuzz_recordtext", "time-offset", b"\x012026-12-08T09:15:02+01:00")
    put("fuzz_recordtext", "date", b"\x012026-12-08")
    put("fuzz_recordtext", "unit", b"\x02DISPLAY-7\r\nsecond line\n")


if __name__ == "__main__":
    xspect()
    sercom()
    ca410()
    profile()
    referencefile()
    matrixtext()
    tablepaste()
    monitor()
    drivers()
    librarysensors()
    matchingsession()
    patchset()
    plotinput()
    recordtext()
    sys.exit(0)
