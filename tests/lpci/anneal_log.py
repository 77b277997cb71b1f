#!/usr/bin/env python3
"""Writes the annealing log file that a run of the simulator must produce.

Usage: anneal_log.py NETWORK_FILE TRAINING_FILE SEED SCHEDULE > expected.log

SCHEDULE is the words after "set schedule", e.g. "25 -1 1;30 -0.5 0.5". The
network is loaded as the simulator loads a network file, the training set is
read as a file of numbers, and the random numbers come from the float-state
minimal standard generator (16807, 2^31 - 1, Schrage) started at SEED, as the
"set schedule" command and then the annealing run draw them. Training is
batch back-propagation with momentum and the adaptive learning rate, every
single-precision operation rounded on its own.

This reproduces the program's arithmetic from its definition only; it shares
no code with the program.
"""
import math
import struct
import sys


def f32(x):
    """Rounds a double to the nearest single-precision value."""
    try:
        return struct.unpack('f', struct.pack('f', x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


class Rng:
    def __init__(self, seed):
        self.state = f32(seed)

    def draw(self, lower, upper):
        s = self.state
        k = int(s / 127773.0)
        lo = f32(s - k * 127773.0)
        t = f32(lo * 16807.0 - k * 2836.0)
        self.state = t if t > 0 else f32(t + 2147483647.0)
        u = f32(self.state / 2147483647.0)
        return f32((upper - lower) * u + lower)


class Node:
    def __init__(self, layer, number, activation, threshold):
        self.layer, self.number = layer, number
        self.activation, self.threshold = activation, threshold
        self.delta = 0.0
        self.threshold_grad = 0.0
        self.out_edges = []  # newest first
        self.in_edges = []


class Edge:
    def __init__(self, source, target, weight):
        self.source, self.target = source, target
        self.weight = weight
        self.prev_weight = self.change = self.prev_change = self.grad = 0.0


def read_network(path):
    words = open(path).read().split()
    pos = 0

    def take():
        nonlocal pos
        pos += 1
        return words[pos - 1]

    layer_count = int(take())
    head = dict(eta=f32(float(take())), alpha=f32(float(take())), epochs=int(take()),
                symmetric=int(take()), amplitude=f32(float(take())),
                eta_rate=f32(float(take())), eta_bound=f32(float(take())))
    layers, sizes = [], []
    for _ in range(layer_count):
        n = int(take())
        sizes.append(n)
        nodes = []
        for _ in range(n):
            layer, number = int(take()), int(take())
            nodes.append(Node(layer, number, f32(float(take())), f32(float(take()))))
        layers.append(nodes)
    find = lambda l, n: next(x for x in layers[l - 1] if x.number == n)
    while pos + 5 <= len(words):
        sl, sn, w, tn, tl = int(take()), int(take()), f32(float(take())), int(take()), int(take())
        s, t = find(sl, sn), find(tl, tn)
        e = Edge(s, t, w)
        s.out_edges.insert(0, e)
        t.in_edges.insert(0, e)
    return head, layers, sizes


def transfer(x, amplitude, temperature):
    mt = f32(amplitude * temperature)
    z = -f32(x / mt)
    try:
        e = math.exp(z)
    except OverflowError:
        e = math.inf
    d = f32(e + 1.0)
    s = f32(1.0 / d)
    return f32(amplitude * s)


def slope(y, amplitude, temperature):
    u = f32(y / amplitude)
    return f32(u * (1.0 / temperature) * (1.0 - u))


class Sim:
    def __init__(self, net_path, train_path, seed):
        self.p, self.layers, self.sizes = read_network(net_path)
        self.eta, self.alpha = self.p['eta'], self.p['alpha']
        self.amplitude, self.temperature = self.p['amplitude'], 1.0
        numbers = [f32(float(w)) for w in open(train_path).read().split()]
        n_in, n_out = len(self.layers[0]), len(self.layers[-1])
        self.pairs = []
        for i in range(0, len(numbers), n_in + n_out):
            chunk = numbers[i:i + n_in + n_out]
            self.pairs.append((chunk[:n_in], chunk[n_in:]))
        self.rng = Rng(seed)
        self.lower, self.upper = -1.0, 1.0
        self.matrices = {}
        self.out = []

    # The network's response and the error measure.
    def present(self, inputs):
        for node, v in zip(self.layers[0], inputs):
            node.activation = v
        for layer in self.layers[1:]:
            for node in layer:
                net = 0.0
                for e in node.in_edges:
                    net = f32(f32(e.weight * e.source.activation) + net)
                net = f32(net + node.threshold)
                node.activation = transfer(net, self.amplitude, self.temperature)

    def compute_error(self):
        total = 0.0
        for inputs, targets in self.pairs:
            self.present(inputs)
            for node, t in zip(self.layers[-1], targets):
                d = f32(t - node.activation)
                total = f32(total + f32(math.pow(d, 2.0)))
        return f32(total / 2.0)

    # One training run of `count` epochs.
    def backward(self):
        for node in self.layers[-1]:
            node.delta = f32(f32(node.delta - node.activation) *
                             slope(node.activation, self.amplitude, self.temperature))
            self.accumulate(node)
        for layer in reversed(self.layers[1:-1]):
            for node in layer:
                s = 0.0
                for e in node.out_edges:
                    s = f32(f32(e.weight * e.target.delta) + s)
                node.delta = f32(s * slope(node.activation, self.amplitude, self.temperature))
                self.accumulate(node)

    def accumulate(self, node):
        node.threshold_grad = f32(node.threshold_grad + node.delta)
        for e in node.in_edges:
            e.grad = f32(f32(node.delta * e.source.activation) + e.grad)

    def update(self):
        for layer in reversed(self.layers[1:]):
            for node in layer:
                for e in node.in_edges:
                    c = f32(f32(self.eta * e.grad) + f32(f32(e.weight - e.prev_weight) * self.alpha))
                    e.prev_change, e.change = e.change, c
                    e.prev_weight, e.weight = e.weight, f32(e.weight + c)
                node.threshold = f32(f32(self.eta * node.threshold_grad) + node.threshold)

    def adapt(self, prev):
        product = 0.0
        for layer in reversed(self.layers[1:]):
            for node in layer:
                node.threshold_grad = 0.0
                for e in node.in_edges:
                    e.grad = 0.0
                    product = f32(f32(e.change * e.prev_change) + product)
        if not product > 0.0:
            self.eta, self.alpha = f32(0.01), 0.0
        elif prev + prev * 0.05 > product and self.eta < self.p['eta_bound'] - 0.005:
            self.eta = f32(self.eta + self.p['eta_rate'])
            self.alpha = f32(self.alpha + 0.01)
        return product

    def train(self, count):
        prev = self.adapt(0.0)
        for _ in range(max(count, 0)):
            for inputs, targets in self.pairs:
                self.present(inputs)
                for node, t in zip(self.layers[-1], targets):
                    node.delta = t
                self.backward()
            self.update()
            prev = self.adapt(prev)

    # The annealing matrices.
    def randomize(self):
        for i in range(len(self.sizes) - 1, 0, -1):
            m = {}
            for r in range(1, self.sizes[i] + 1):
                for c in range(0, self.sizes[i - 1] + 1):
                    m[(r, c)] = self.rng.draw(self.lower, self.upper)
            self.matrices[i] = m

    def apply(self):
        for layer in self.layers[:-1]:
            for node in layer:
                for e in node.out_edges:
                    e.prev_weight = e.change = e.prev_change = e.grad = 0.0
                    e.weight = f32(e.weight + self.matrices[e.target.layer - 1][(e.target.number, e.source.number)])
        for k, layer in enumerate(self.layers, start=1):
            for node in layer:
                node.delta = node.threshold_grad = node.activation = 0.0
                if k != 1:
                    node.threshold = f32(node.threshold + self.matrices[k - 1][(node.number, 0)])

    # The log block.
    def write(self, text):
        self.out.append(text)

    def log_block(self, number, epochs):
        w = self.write
        w('\t\tAnnealing schedule no %d\n' % number)
        w('Annealing schedule set to %d epochs\n' % epochs)
        w('Annealing weights randomized to values between %f and %f\n' % (self.lower, self.upper))
        w('Weights, eta and error listing before schedule no. %d\n' % number)
        error = self.compute_error()
        w('   eta: %6.3f  error: %-15.9f\n\n\n' % (self.eta, error))
        w(' ----------- Weights before Annealing --------\n\n')
        w(' Layer   Node        Weight      Node   Layer\n')
        for k, layer in enumerate(self.layers[:-1], start=1):
            w('\n')
            for node in layer:
                for e in node.out_edges:
                    w('%6d%8d    %11.5f%9d%7d\n' % (k, node.number, e.weight, e.target.number, e.target.layer))
        w('\n Layer     Node        Activity      Threshold\n\n')
        for k, layer in enumerate(self.layers, start=1):
            for node in layer:
                w('%5d    %5d  --->  %10.6f    %10.6f\n' % (k, node.number, node.activation, node.threshold))
            w('\n')
        w('Annealing random weights and threshold values listing\n\n')
        w('\n\n -------Annealing Weights Listing--------\n')
        w(' ----From----   -----To-----\n Layer   Unit   Layer   Unit   Weight\n')
        w(' ------------   ------------   ----------\n')
        sign = lambda v: ' ' if v >= 0 else ''
        pairs = range(len(self.sizes) - 1, 0, -1)
        for i in pairs:
            for r in range(1, self.sizes[i] + 1):
                for c in range(1, self.sizes[i - 1] + 1):
                    v = self.matrices[i][(r, c)]
                    w(' %3d     %3d    %3d     %3d   %s%-9.7f\n' % (i, c, i + 1, r, sign(v), v))
        w(' ----Threshold Value-----\n Layer   Unit   Threshold\n ------------   ---------\n')
        for i in pairs:
            for r in range(1, self.sizes[i] + 1):
                v = self.matrices[i][(r, 0)]
                w(' %3d     %3d    %s%-9.7f\n' % (i + 1, r, sign(v), v))
        w('----------- End of Annealing Schedule %d ----------\n\n\n' % number)


def main():
    net_path, train_path, seed, schedule = sys.argv[1:5]
    sim = Sim(net_path, train_path, float(seed))
    words = schedule.replace(';', ' ').split()
    triples = [(int(words[i]), f32(float(words[i + 1])), f32(float(words[i + 2])))
               for i in range(0, len(words), 3)]
    # "set schedule" draws one full set of changes per triple.
    for _, lower, upper in triples:
        sim.lower, sim.upper = lower, upper
        sim.randomize()
    # The annealing run: draw, train, log, apply, triple by triple.
    for number, (epochs, lower, upper) in enumerate(triples, start=1):
        sim.lower, sim.upper = lower, upper
        sim.randomize()
        sim.train(epochs)
        sim.log_block(number, epochs)
        sim.apply()
    sys.stdout.write(''.join(sim.out))


if __name__ == '__main__':
    main()
