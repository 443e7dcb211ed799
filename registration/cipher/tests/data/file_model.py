#!/usr/bin/env python3
"""An independent model of the cipher's file form, for cross-checking: it
deciphers a file written by EncryptFile straight from the algorithm (the key
words, the enciphered check array and its CRC-32, the 8-byte header, the
blocks of 32768 bytes with a fresh mask each) and, when the file was
compressed, decodes the LZSS stream from its description. It prints "bad
password" and exits 3 when the header check fails.

    file_model.py KEYFILE ENCIPHERED OUTPUT [--compressed]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cipher_model import Generator, M32, read_keys, remainder, signed32, word  # noqa: E402

BLOCK = 32768


class Cipher:
    def __init__(self, keys):
        self.byte_bound = int(keys["ByteBound"])
        self.mask_bound = int(keys["MaskBound"])
        self.mask_step = int(keys["MaskStep"])
        self.modulus = int(keys["MaskModulus"])
        self.add_key = int(keys["AddKey"]) & M32
        self.mult_key = int(keys["MultKey"]) & M32
        password = keys["Password"].encode("cp1251")
        self.int_key = word(password, 8) if len(password) >= 8 else 0
        self.b_key = word(password, 4) if len(password) >= 4 else 0
        key = word(password, 0) if password else 0
        self.gen = Generator()
        self.gen.seed = self.b_key
        self.check = [self.gen.below(self.byte_bound) for _ in range(8)]
        self.gen.seed = self.int_key
        self.check += [self.gen.below(self.byte_bound) for _ in range(8)]
        self.gen.seed = key

    def advance(self, c):
        self.b_key = (((self.b_key + c) & M32) * self.mult_key + self.add_key) & M32

    def run(self, data, encipher):
        mask = signed32(self.gen.below(self.mask_bound) ^ self.int_key)
        out = bytearray()
        for index, b in enumerate(data):
            shift = 24 - 8 * (index % 4)
            mask_byte = (mask & M32) >> shift & 0xFF
            if encipher:
                r = self.gen.below(self.byte_bound)
                c = (b ^ r ^ ((self.b_key >> 8) & 0xFF)) & 0xFF
                self.advance(c)
                out.append(c ^ mask_byte)
            else:
                c = b ^ mask_byte
            if index % 4 == 3:
                mask = remainder(signed32(mask + self.mask_step), self.modulus)
            if not encipher:
                r = self.gen.below(self.byte_bound)
                out.append((c ^ r ^ ((self.b_key >> 8) & 0xFF)) & 0xFF)
                self.advance(c)
        return bytes(out)


def crc32_v42(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ (0xEDB88320 if crc & 1 else 0)
    return crc


def lzss_decode(packed):
    ring = bytearray(4096)
    r = 4096 - 18
    out = bytearray()
    i = 0
    while i < len(packed):
        flags = packed[i]
        i += 1
        for bit in range(8):
            if i >= len(packed):
                break
            if flags >> bit & 1:
                out.append(packed[i])
                ring[r] = packed[i]
                r = (r + 1) % 4096
                i += 1
            else:
                if i + 1 >= len(packed):
                    return bytes(out)
                position = packed[i] | (packed[i + 1] >> 4) << 8
                length = (packed[i + 1] & 15) + 3
                i += 2
                for k in range(length):
                    c = ring[(position + k) % 4096]
                    out.append(c)
                    ring[r] = c
                    r = (r + 1) % 4096
    return bytes(out)


def main():
    keys = read_keys(sys.argv[1])
    with open(sys.argv[2], "rb") as f:
        data = f.read()
    cipher = Cipher(keys)
    crc = crc32_v42(cipher.run(cipher.check, True))
    header = cipher.run(data[:8], False)
    check = int.from_bytes(header[0:4], "little")
    salt = int.from_bytes(header[4:8], "little")
    if len(data) < 8 or (crc ^ salt ^ ((len(data) - 8) & M32)) != check:
        print("bad password")
        sys.exit(3)
    plain = b"".join(cipher.run(data[at:at + BLOCK], False) for at in range(8, len(data), BLOCK))
    if "--compressed" in sys.argv[4:]:
        plain = lzss_decode(plain)
    with open(sys.argv[3], "wb") as f:
        f.write(plain)


if __name__ == "__main__":
    main()
