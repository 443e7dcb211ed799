#!/usr/bin/env python3
"""An independent model of the guest-pass cipher's string form, for golden
vectors: the generator, the key set-up and the byte enciphering, written
straight from the algorithm. It reads a key file ("Name=Value" lines, UTF-8)
and prints, for each plain file, one line of uppercase hexadecimal digits of
its bytes.

    cipher_model.py KEYFILE PLAINFILE... > digits
"""
import sys

M32 = 0xFFFFFFFF


class Generator:
    def __init__(self):
        self.seed = 0

    def below(self, bound):
        self.seed = (self.seed * 134775813 + 1) & M32
        return (self.seed * bound) >> 32


def signed32(value):
    value &= M32
    return value - (1 << 32) if value & 0x80000000 else value


def remainder(a, b):
    # A signed remainder that truncates toward zero (Python's % floors).
    r = abs(a) % abs(b)
    return -r if a < 0 else r


def read_keys(path):
    keys = {}
    with open(path, encoding="utf-8") as f:
        for line in f.read().split("\n"):
            line = line.rstrip("\r")
            if not line.strip() or line.startswith("#"):
                continue
            name, value = line.split("=", 1)
            keys[name.strip()] = value
    return keys


def word(data, start):
    part = data[start:start + 4]
    part = part + bytes(4 - len(part))
    return part[0] | part[1] << 8 | part[2] << 16 | part[3] << 24


def encipher(keys, plain):
    byte_bound = int(keys["ByteBound"])
    mask_bound = int(keys["MaskBound"])
    mask_step = int(keys["MaskStep"])
    modulus = int(keys["MaskModulus"])
    add_key = int(keys["AddKey"]) & M32
    mult_key = int(keys["MultKey"]) & M32
    password = keys["Password"].encode("cp1251")

    int_key = word(password, 8) if len(password) >= 8 else 0
    b_key = word(password, 4) if len(password) >= 4 else 0
    key = word(password, 0) if password else 0

    gen = Generator()
    # The clock-seeded salt and the check bytes draw before the data, but the
    # generator is re-seeded with the first key word before the data is read.
    gen.seed = b_key
    for _ in range(8):
        gen.below(byte_bound)
    gen.seed = int_key
    for _ in range(8):
        gen.below(byte_bound)
    gen.seed = key

    mask = signed32(gen.below(mask_bound) ^ int_key)
    out = bytearray()
    for index, b in enumerate(plain):
        r = gen.below(byte_bound)
        c = (b ^ r ^ ((b_key >> 8) & 0xFF)) & 0xFF
        b_key = (((b_key + c) & M32) * mult_key + add_key) & M32
        shift = 24 - 8 * (index % 4)
        out.append(c ^ ((mask & M32) >> shift & 0xFF))
        if index % 4 == 3:
            mask = remainder(signed32(mask + mask_step), modulus)
    return out.hex().upper()


def main():
    keys = read_keys(sys.argv[1])
    for name in sys.argv[2:]:
        with open(name, "rb") as f:
            sys.stdout.write(encipher(keys, f.read()) + "\n")


if __name__ == "__main__":
    main()
