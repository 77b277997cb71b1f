#!/usr/bin/env python3
"""Derives the expected result of a training run in exact single precision.

Independent of the C++ code: it reads a network file and a training-set
file, trains for a number of epochs by the batch back-propagation rules
(forward pass, backward pass, update with momentum, learning-rate
adaptation, progress lines or error bars every 20 epochs), and writes the
network file the program must save afterwards and the screen text of the
run.

Single precision: every float operation is computed exactly in double and
rounded to the nearest float32 (for +, -, *, / of two float32 values this
gives the correctly rounded single-precision result). Expressions with a
double constant are computed in double and rounded once where stored.
math.exp is the C library's exp.

Usage:
  golden_trajectory.py NET TRN EPOCHS OUT_NET OUT_SCREEN
      [--converge TARGET] [--temperature T]

The target is given as the hexadecimal bit pattern of a float32 or as a
decimal number (read as the program reads "%f").

The files in tests/data were made with, from that folder:
  golden_trajectory.py golden_221.net ../../examples/xor.trn 100 \
      golden_221_xor_100.net golden_221_xor_100.screen
  golden_trajectory.py golden_221_symmetric.net ../../examples/xor.trn 400 \
      golden_221_symmetric_converge.net golden_221_symmetric_converge.screen \
      --temperature 0.5 --converge 0.05
  golden_trajectory.py ../../examples/xor.net ../../examples/xor.trn 1000 \
      xor_example_1000.net xor_example_1000.screen
"""

import argparse
import math
import struct
from fractions import Fraction


def f32(x):
    """Rounds a Python float (double) to the nearest float32."""
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def f32_from_text(text):
    """Correctly rounded decimal-to-float32, as strtof does (no double step)."""
    t = text.strip().lower()
    if t in ("nan", "+nan", "-nan"):
        return float("nan")
    if t.lstrip("+-") in ("inf", "infinity"):
        return float("-inf") if t.startswith("-") else float("inf")
    q = Fraction(t)
    if q == 0:
        return -0.0 if t.startswith("-") else 0.0
    sign = -1.0 if q < 0 else 1.0
    q = abs(q)
    # Find e with 2^23 <= q / 2^e < 2^24 (normal numbers only).
    e = q.numerator.bit_length() - q.denominator.bit_length() - 24
    while q / Fraction(2) ** e >= 2 ** 24:
        e += 1
    while q / Fraction(2) ** e < 2 ** 23:
        e -= 1
    assert e >= -149, "subnormal values are not needed here"
    scaled = q / Fraction(2) ** e
    m = scaled.numerator // scaled.denominator
    rest = scaled - m
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and m % 2 == 1):
        m += 1
    return sign * f32(m * 2.0 ** e)


def mul(a, b):
    return f32(a * b)


def add(a, b):
    return f32(a + b)


def sub(a, b):
    return f32(a - b)


def div(a, b):
    return f32(a / b)


class Node:
    def __init__(self, layer, number):
        self.layer = layer
        self.number = number
        self.threshold = 0.0
        self.activation = 0.0
        self.delta = 0.0
        self.threshold_grad = 0.0
        self.in_edges = []   # list order: newest first
        self.out_edges = []


class Edge:
    def __init__(self, source, target, weight):
        self.source = source
        self.target = target
        self.weight = weight
        self.prev_weight = 0.0
        self.change = 0.0
        self.prev_change = 0.0
        self.grad = 0.0


class Net:
    pass


def read_network(path):
    words = open(path).read().split("\n")
    lines = [l.split() for l in words if l.strip()]
    header = lines[0]
    net = Net()
    net.layer_count = int(header[0])
    net.eta = f32_from_text(header[1])
    net.alpha = f32_from_text(header[2])
    net.epochs_run = int(header[3])
    net.symmetric = int(header[4])
    net.amplitude = f32_from_text(header[5])
    net.eta_rate = f32_from_text(header[6])
    net.eta_bound = f32_from_text(header[7])
    net.layers = []
    pos = 1
    for k in range(1, net.layer_count + 1):
        count = int(lines[pos][0])
        pos += 1
        layer = []
        for _ in range(count):
            l, n, act, thr = lines[pos][:4]
            node = Node(int(l), int(n))
            node.activation = f32_from_text(act)
            node.threshold = f32_from_text(thr)
            layer.append(node)
            pos += 1
        net.layers.append(layer)
    for fields in lines[pos:]:
        sl, sn, w, tn, tl = fields[:5]
        source = find(net, int(sl), int(sn))
        target = find(net, int(tl), int(tn))
        edge = Edge(source, target, f32_from_text(w))
        # A new edge goes to the head of both lists.
        target.in_edges.insert(0, edge)
        source.out_edges.insert(0, edge)
    return net


def find(net, layer, number):
    for node in net.layers[layer - 1]:
        if node.number == number:
            return node
    raise ValueError("no node %d of layer %d" % (number, layer))


def read_pairs(path, n_in, n_out):
    values = [f32_from_text(w) for w in open(path).read().split()]
    assert values and len(values) % (n_in + n_out) == 0
    pairs = []
    step = n_in + n_out
    for i in range(0, len(values), step):
        pairs.append((values[i:i + n_in], values[i + n_in:i + step]))
    return pairs


class Tf:
    def __init__(self, m, t, symmetric):
        self.m = m
        self.t = t
        self.symmetric = symmetric


def transfer(tf, x):
    z = -div(x, mul(tf.m, tf.t))
    try:
        e = math.exp(z)
    except OverflowError:
        e = math.inf
    d = f32(e + 1.0)
    s = f32(1.0 / d)
    if tf.symmetric:
        s = f32(s - 0.5)
    return mul(tf.m, s)


def slope(tf, y):
    u = div(y, tf.m)
    if tf.symmetric:
        return f32((u + 0.5) * (1.0 / tf.t) * (0.5 - u))
    return f32(u * (1.0 / tf.t) * (1.0 - u))


def present(net, pair):
    for node, v in zip(net.layers[0], pair[0]):
        node.activation = v


def forward(net, tf):
    for layer in net.layers[1:]:
        for node in layer:
            s = 0.0
            for e in node.in_edges:
                s = add(mul(e.weight, e.source.activation), s)
            s = add(s, node.threshold)
            node.activation = transfer(tf, s)


def error(net, pairs, tf):
    total = 0.0
    for pair in pairs:
        present(net, pair)
        forward(net, tf)
        for node, t in zip(net.layers[-1], pair[1]):
            d = sub(t, node.activation)
            total = add(total, f32(d * d))  # pow(d, 2.0) is exact in double
    return f32(total / 2.0)


def backward(net, tf):
    def accumulate(node):
        node.threshold_grad = add(node.threshold_grad, node.delta)
        for e in node.in_edges:
            e.grad = add(mul(node.delta, e.source.activation), e.grad)

    for node in net.layers[-1]:
        node.delta = mul(sub(node.delta, node.activation), slope(tf, node.activation))
        accumulate(node)
    for layer in reversed(net.layers[1:-1]):
        for node in layer:
            s = 0.0
            for e in node.out_edges:
                s = add(mul(e.weight, e.target.delta), s)
            node.delta = mul(s, slope(tf, node.activation))
            accumulate(node)


def update(net, rates):
    eta, alpha = rates["eta"], rates["alpha"]
    for layer in reversed(net.layers[1:]):
        for node in layer:
            for e in node.in_edges:
                c = add(mul(eta, e.grad), mul(sub(e.weight, e.prev_weight), alpha))
                e.prev_change = e.change
                e.change = c
                e.prev_weight = e.weight
                e.weight = add(e.weight, c)
            node.threshold = add(mul(eta, node.threshold_grad), node.threshold)


def adapt(net, rates, state):
    product = 0.0
    for layer in reversed(net.layers[1:]):
        for node in layer:
            node.threshold_grad = 0.0
            for e in node.in_edges:
                e.grad = 0.0
                product = add(mul(e.change, e.prev_change), product)
    prev = state["prev_product_sum"]
    if not product > 0.0:
        rates["eta"] = f32(0.01)
        rates["alpha"] = 0.0
    elif prev + prev * 0.05 > product and rates["eta"] < rates["eta_bound"] - 0.005:
        rates["eta"] = add(rates["eta"], rates["eta_rate"])
        rates["alpha"] = f32(rates["alpha"] + 0.01)
    state["prev_product_sum"] = product


def run(net, pairs, tf, count, converge, target):
    rates = {"eta": net.eta, "alpha": net.alpha, "eta_bound": net.eta_bound,
             "eta_rate": net.eta_rate}
    state = {"prev_product_sum": 0.0}
    prev_check = 100.0
    screen = []
    adapt(net, rates, state)
    i = 0
    going = True
    while i < count and going:
        for pair in pairs:
            present(net, pair)
            forward(net, tf)
            for node, t in zip(net.layers[-1], pair[1]):
                node.delta = t
            backward(net, tf)
        update(net, rates)
        adapt(net, rates, state)
        i += 1
        if i % 20 == 0:
            e = error(net, pairs, tf)
            if converge:
                n = min(79, int(mul(79.0, e)))
                screen.append(" " * n + (">\n" if e >= prev_check else "<\n"))
                if e >= target:
                    prev_check = e
                else:
                    going = False
            else:
                screen.append("%12d   eta: %6.3f  error: %-15.9f\n" % (i, rates["eta"], e))
    net.eta = rates["eta"]
    net.alpha = rates["alpha"]
    net.epochs_run += i
    return "".join(screen)


def network_text(net):
    out = ["%d " % net.layer_count,
           "%f %f %d %d %f %f %f\n" % (net.eta, net.alpha, net.epochs_run, net.symmetric,
                                       net.amplitude, net.eta_rate, net.eta_bound)]
    for layer in net.layers:
        out.append("%d\n" % len(layer))
        for node in layer:
            out.append("%d  %d  %10.6f  %10.6f\n" % (node.layer, node.number, node.activation,
                                                    node.threshold))
    for k, layer in enumerate(net.layers[:-1], start=1):
        for node in layer:
            for e in node.out_edges:
                out.append("%d  %d  %f  %d  %d\n" % (k, e.source.number, e.weight,
                                                    e.target.number, e.target.layer))
    return "".join(out)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("net")
    p.add_argument("trn")
    p.add_argument("epochs", type=int)
    p.add_argument("out_net")
    p.add_argument("out_screen")
    p.add_argument("--converge", default=None)
    p.add_argument("--temperature", default="1.0")
    a = p.parse_args()
    net = read_network(a.net)
    pairs = read_pairs(a.trn, len(net.layers[0]), len(net.layers[-1]))
    tf = Tf(net.amplitude, f32_from_text(a.temperature), net.symmetric)
    target = 0.0
    if a.converge is not None:
        if a.converge.lower().startswith("0x"):
            target = struct.unpack("<f", struct.pack("<I", int(a.converge, 16)))[0]
        else:
            target = f32_from_text(a.converge)
    screen = run(net, pairs, tf, a.epochs, a.converge is not None, target)
    with open(a.out_net, "w") as f:
        f.write(network_text(net))
    with open(a.out_screen, "w") as f:
        f.write(screen)


if __name__ == "__main__":
    main()
