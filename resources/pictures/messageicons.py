"""The icons of the editor's message boxes, 32 x 32 on a clear ground: a
red stop sign, a yellow warning triangle, a blue question disc and a blue
information disc, each with its white mark."""
from canvas import Canvas
from pictures import Picture

SIZE = 32
WHITE = 0xFFFFFFFF
# Picture ids, in the order of the message-box icon codes 2..5.
STOP, WARNING, QUESTION, INFORMATION = 1250, 1251, 1252, 1253


def stop():
    c = Canvas(SIZE, SIZE, 0x00000000)
    c.disc(15.5, 15.5, 15, 0xFF901010)
    c.disc(15.5, 15.5, 13, 0xFFD82020)
    # The cross.
    for i in range(9, 23):
        for d in (-1, 0, 1):
            c.put(i, i + d, WHITE)
            c.put(i, 31 - i + d, WHITE)
    return c


def warning():
    c = Canvas(SIZE, SIZE, 0x00000000)
    c.polygon([(16, 1), (31, 30), (1, 30)], 0xFF806000)
    c.polygon([(16, 4), (29, 29), (3, 29)], 0xFFF0C020)
    c.fill(15, 10, 3, 12, 0xFF000000)
    c.fill(15, 24, 3, 3, 0xFF000000)
    return c


def disc_with(mark):
    c = Canvas(SIZE, SIZE, 0x00000000)
    c.disc(15.5, 15.5, 15, 0xFF103880)
    c.disc(15.5, 15.5, 13, 0xFF2868D0)
    mark(c)
    return c


def question_mark(c):
    c.fill(11, 7, 10, 3, WHITE)
    c.fill(19, 9, 3, 6, WHITE)
    c.fill(15, 14, 6, 3, WHITE)
    c.fill(15, 16, 3, 4, WHITE)
    c.fill(15, 22, 3, 3, WHITE)


def information_mark(c):
    c.fill(15, 7, 3, 3, WHITE)
    c.fill(15, 12, 3, 13, WHITE)
    c.fill(12, 12, 3, 2, WHITE)
    c.fill(12, 23, 9, 2, WHITE)


def pictures():
    return [Picture(STOP, stop(), compressed=True), Picture(WARNING, warning(), compressed=True),
            Picture(QUESTION, disc_with(question_mark), compressed=True),
            Picture(INFORMATION, disc_with(information_mark), compressed=True)]
