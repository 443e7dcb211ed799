#!/usr/bin/env python3
"""The desk's card reader for the run command, on the far end of a socat
pseudo-terminal: answers the probe "i" as the reader does, whenever it comes;
once the desk has probed it and the file GO exists, types one line per card
(the raw code whose bits the card bit table turns into that card), a given
time apart. A word @FILE stands for the cards in FILE (white space between
them). When the variable READER_READY names a file, that file is made once
the reader listens. When READER_LOG names the desk's run log, the next
deputy steps up only once the log shows the card before registered (or
after 5 s), as a queue at the desk moves.

    card_reader.py GO INTERVAL_MS CARD|@FILE...
"""
import os
import select
import sys
import time

# Card bit t(i) for raw bit i.
CARD_BIT = [9, 5, 4, 10, 3, 11, 8, 0, 1, 7, 2, 6, 14, 12, 15, 13, 17, 19, 16, 18, 22, 20, 23, 21]


def raw_code(card):
    return sum(1 << i for i, t in enumerate(CARD_BIT) if card & (1 << t))


def send(data):
    os.write(1, data)


def answer_probe(timeout):
    """Waits up to timeout seconds for what the desk sends; answers a probe.
    False when the desk closed the port."""
    ready, _, _ = select.select([0], [], [], timeout)
    if ready:
        data = os.read(0, 64)
        if not data:
            return False
        if b"i" in data:
            send(b"\r\nUSB Z-2\r\n")
            return "probed"
    return True


def registered(log, card):
    """The desk's log shows the card registered: "name (card) / ..."."""
    try:
        with open(log, "rb") as f:
            return (b"(%d) / " % card) in f.read()
    except OSError:
        return False


def main():
    go, interval = sys.argv[1], int(sys.argv[2]) / 1000.0
    cards = []
    for word in sys.argv[3:]:
        if word.startswith("@"):
            with open(word[1:]) as listed:
                cards += [int(c) for c in listed.read().split()]
        else:
            cards.append(int(word))
    probed = False
    if os.environ.get("READER_READY"):
        open(os.environ["READER_READY"], "w").close()
    while not (probed and os.path.exists(go)):
        answer = answer_probe(0.05)
        if not answer:
            return
        probed = probed or answer == "probed"
    log = os.environ.get("READER_LOG")
    for card in cards:
        end = time.monotonic() + interval
        while time.monotonic() < end:
            if not answer_probe(max(0.0, end - time.monotonic())):
                return
        raw = raw_code(card)
        send(b"Em-Marine[1F00] %d,%d\r\n" % (raw >> 16, raw & 0xFFFF))
        if log:
            done = time.monotonic() + 5.0
            while time.monotonic() < done and not registered(log, card):
                if not answer_probe(0.05):
                    return
    # Stay open: the desk keeps its port until it ends.
    while answer_probe(1.0):
        pass


if __name__ == "__main__":
    main()
