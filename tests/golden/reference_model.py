#!/usr/bin/env python3
"""Independent model of the controller, written from its description alone,
that produces the golden trace the library is compared against bit for bit.

Python floats are IEEE doubles and every operation below is rounded on its own,
in the order the controller performs it, so the outputs are exact.

    reference_model.py OUT_DIR      writes sine_tracking_input.csv and
                                    sine_tracking_output.csv into OUT_DIR
"""
import argparse
import math
import os

VBASE = 311.0
KP = -0.2
# (b, -b, a) for harmonics 1, 3, 5, 7, 9, 11
SECTIONS = [
    (0.039993420588, -0.039993420588, 1.999013120731),
    (0.001997040433, -0.001997040433, 1.991123929206),
    (0.00199178547, -0.00199178547, 1.97537668119),
    (0.001983918581, -0.001983918581, 1.951833523877),
    (0.001973458382, -0.001973458382, 1.920587371354),
    (0.001960429615, -0.001960429615, 1.881761537908),
]
INT32_MIN = -2**31
INT32_MAX = 2**31 - 1


def ieee_div(a, b):
    if b == 0.0:
        if a == 0.0 or math.isnan(a):
            return math.nan
        sign = math.copysign(1.0, a) * math.copysign(1.0, b)
        return math.copysign(math.inf, sign)
    return a / b


def ieee_mul(a, b):
    if (math.isinf(a) and b == 0.0) or (math.isinf(b) and a == 0.0):
        return math.nan
    return a * b


def to_int32(x):
    if math.isnan(x) or math.isinf(x):
        return INT32_MIN
    i = int(x)  # truncation toward zero
    return i if INT32_MIN <= i <= INT32_MAX else INT32_MIN


def int_div(n, d):
    q = abs(n) // d
    return q if n >= 0 else -q


def wrap32(i):
    return (i + 2**31) % 2**32 - 2**31


class Controller:
    def __init__(self):
        self.Vcc = self.rd = self.vo = 0.0
        self.calculo_u = 0
        self.Ts = 0.0
        self.Ncont = self.contador = 0
        self.direccion = 1
        self.muestreo = 0
        self.muestra = 0.0
        self.uc = 0.0
        self.reg1 = self.reg2 = 0
        self.pwm1 = self.pwm2 = 0
        self.ek = self.upk = self.ekm1 = self.ekm2 = 0.0
        self.umi = [0.0] * 6
        self.umi_km1 = [0.0] * 6
        self.umi_km2 = [0.0] * 6
        self.uk = 0.0

    def regulate(self):
        self.ek = self.rd - self.vo
        self.upk = ieee_mul(self.ek, KP)
        for i, (b, mb, a) in enumerate(SECTIONS):
            self.umi[i] = (((ieee_mul(0.0, self.ek) + ieee_mul(b, self.ekm1))
                            + ieee_mul(mb, self.ekm2)) + ieee_mul(a, self.umi_km1[i])) \
                - self.umi_km2[i]
        uk = self.upk
        for value in self.umi:
            uk = uk + value
        self.uk = uk
        self.ekm2, self.ekm1 = self.ekm1, self.ek
        self.umi_km2 = list(self.umi_km1)
        self.umi_km1 = list(self.umi)

    def step(self, dt, inputs):
        self.Vcc = inputs[3]
        self.Ts = ieee_div(1.0, inputs[2])
        self.Ncont = to_int32(ieee_div(self.Ts, dt))
        top, centre = int_div(self.Ncont, 2), int_div(self.Ncont, 4)
        self.muestra = 0.0
        if self.calculo_u == 1:
            self.calculo_u = 0
            self.rd = inputs[1] / VBASE
            self.regulate()
            self.uc = ieee_mul(ieee_mul(float(centre), self.uk), ieee_div(VBASE, self.Vcc))
        self.contador = wrap32(self.contador + self.direccion)
        if self.contador == 0:
            self.direccion, self.muestreo, self.muestra = 1, 1, 1.0
        if self.contador == top:
            self.direccion = -1
            self.reg1 = to_int32(float(centre) + self.uc)
            self.reg2 = to_int32(float(centre) - self.uc)
        self.pwm1 = 1 if self.contador < self.reg1 else 0
        self.pwm2 = 1 if self.contador < self.reg2 else 0
        if self.muestreo == 1:
            self.vo = inputs[4] / VBASE
            self.calculo_u = 1
        out = [float(self.pwm1), float(self.pwm2), self.uk, self.rd, self.umi[0], self.ek,
               self.muestra, float(self.contador), float(self.calculo_u)]
        self.muestreo = 0
        return out


def format_double(x):
    """Shortest hexadecimal form: 0x1.8p+1, -0x0p+0, nan, inf, -inf."""
    if math.isnan(x):
        return "nan"
    if math.isinf(x):
        return "-inf" if x < 0 else "inf"
    text = x.hex()
    mantissa, exponent = text.split("p")
    if "." in mantissa:
        mantissa = mantissa.rstrip("0").rstrip(".")
    return mantissa + "p" + exponent


def sine_tracking_inputs(calls=3000, dt=1e-6):
    """10 kHz carrier, 311 V peak 50 Hz reference, a measurement that lags it."""
    for k in range(calls):
        t = k * dt
        vref = 311.0 * math.sin(2.0 * math.pi * 50.0 * t)
        vo = 290.0 * math.sin(2.0 * math.pi * 50.0 * t - 0.3)
        il = 6.0 * math.sin(2.0 * math.pi * 50.0 * t + 0.2)
        yield dt, [50.0, vref, 10000.0, 400.0, vo, il]


INPUT_COLUMNS = ["fr", "vref", "fsw", "vdc", "vo", "il", "dt"]
OUTPUT_COLUMNS = ["t", "pwm1", "pwm2", "uk", "rd", "umi_1k", "ek", "muestra", "contador",
                  "calculo_u"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out_dir", help="folder for the two CSV files")
    args = parser.parse_args()
    controller = Controller()
    os.makedirs(args.out_dir, exist_ok=True)
    with open(os.path.join(args.out_dir, "sine_tracking_input.csv"), "w", newline="\n") as fin, \
            open(os.path.join(args.out_dir, "sine_tracking_output.csv"), "w", newline="\n") as fout:
        fin.write(",".join(INPUT_COLUMNS) + "\n")
        fout.write(",".join(OUTPUT_COLUMNS) + "\n")
        for k, (dt, inputs) in enumerate(sine_tracking_inputs()):
            fin.write(",".join(format_double(v) for v in inputs + [dt]) + "\n")
            out = controller.step(dt, inputs)
            fout.write(",".join(format_double(v) for v in [k * dt] + out) + "\n")


if __name__ == "__main__":
    main()
