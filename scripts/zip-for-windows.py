#!/usr/bin/env python3
"""Writes a zip archive for Windows users: zip-for-windows.py ARCHIVE FILE...

The files go in flat, under their own names, in the order given. A name that is not plain ASCII
(ПРОЧТИ.txt) is stored as Windows' own "Send to > Compressed folder" stores it on a Russian system:
in the OEM code page, CP866, without the UTF-8 flag, because that is how the zip folders of
Windows read names (older Windows ignore the flag). The Info-ZIP Unicode Path field (0x7075)
carries the same name in UTF-8 for 7-Zip, WinRAR and unzip, whatever their locale.

Every entry is dated SOURCE_DATE_EPOCH when it is set, so the same files make the same archive.
"""
import os
import struct
import sys
import time
import zipfile
import zlib

OEM_CODE_PAGE = "cp866"
UNICODE_PATH_FIELD = 0x7075
UTF8_FLAG = 0x800
FILE_ATTRIBUTE_ARCHIVE = 0x20
MSDOS = 0


class WindowsNameInfo(zipfile.ZipInfo):
    # zipfile asks this method for the stored name bytes and flags, both for the local header and
    # for the central directory; by itself it would write UTF-8 with the flag.
    def _encodeFilenameFlags(self):
        try:
            return self.filename.encode("ascii"), self.flag_bits
        except UnicodeEncodeError:
            return self.filename.encode(OEM_CODE_PAGE), self.flag_bits & ~UTF8_FLAG


def entry(path, date_time):
    name = os.path.basename(path)
    info = WindowsNameInfo(name, date_time)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.create_system = MSDOS
    info.external_attr = FILE_ATTRIBUTE_ARCHIVE
    if not name.isascii():
        try:
            oem = name.encode(OEM_CODE_PAGE)
        except UnicodeEncodeError:
            sys.exit(f"zip-for-windows: {name!r} has letters outside {OEM_CODE_PAGE}")
        utf8 = name.encode("utf-8")
        # Version 1, then the CRC of the name as stored, so a reader can tell the field still
        # belongs to that name.
        info.extra = struct.pack("<HHBI", UNICODE_PATH_FIELD, 5 + len(utf8), 1, zlib.crc32(oem)) + utf8
    return info


def main(archive, paths):
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    stamp = time.gmtime(int(epoch)) if epoch else time.localtime()
    # A zip date cannot be earlier than 1980.
    date_time = max(tuple(stamp[:6]), (1980, 1, 1, 0, 0, 0))
    partial = archive + ".partial"
    with zipfile.ZipFile(partial, "w") as z:
        for path in paths:
            with open(path, "rb") as f:
                z.writestr(entry(path, date_time), f.read(), compresslevel=9)
    os.replace(partial, archive)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: zip-for-windows.py ARCHIVE FILE...")
    main(sys.argv[1], sys.argv[2:])
