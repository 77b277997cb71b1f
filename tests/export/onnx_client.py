"""Runs an exported ONNX model through the ONNX checker and OpenCV's DNN module.

Usage: onnx_client.py MODEL INPUTS

MODEL is checked with onnx.checker.check_model(full_check=True), then run by
cv2.dnn on INPUTS (one input vector a line, numbers as float.hex or decimal)
as one batch, and on its first vector alone (a batch of one: the batch
dimension is dynamic). Prints "checked", then the outputs of the batch, a
vector a line, then those of the batch of one; each number as float.hex of
the float32 value. Exits with status 1 and the reason on standard error when
the checker or OpenCV refuses the model.
"""
import sys

import cv2
import numpy as np
import onnx


def parse(word):
    return float.fromhex(word) if "0x" in word else float(word)


def run(net, batch):
    net.setInput(batch)
    out = net.forward()
    return np.asarray(out, dtype=np.float32).reshape(batch.shape[0], -1)


def main():
    model_path, inputs_path = sys.argv[1], sys.argv[2]
    try:
        onnx.checker.check_model(onnx.load(model_path), full_check=True)
    except Exception as e:  # the checker's own exceptions, and a model that does not parse
        print("checker: %s" % e, file=sys.stderr)
        return 1
    print("checked")
    with open(inputs_path) as f:
        rows = [[parse(w) for w in line.split()] for line in f if line.strip()]
    batch = np.array(rows, dtype=np.float32)
    try:
        net = cv2.dnn.readNetFromONNX(model_path)
        results = [run(net, batch), run(net, batch[:1])]
    except cv2.error as e:
        print("opencv: %s" % e, file=sys.stderr)
        return 1
    for result in results:
        for row in result:
            print(" ".join(float(v).hex() for v in row))
    return 0


if __name__ == "__main__":
    sys.exit(main())
