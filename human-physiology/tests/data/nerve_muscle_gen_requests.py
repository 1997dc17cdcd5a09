#!/usr/bin/env python3
"""Writes nerve_muscle_requests.jsonl: requests to the Nerve and muscle
capabilities (every worked example, every documented request and its checks,
the documented refusals and edge cases of the request path) with the answer
each must give: outcome, message and the values in order. The values are
computed by nerve_muscle_oracle.py from the SI values the engine reads (taken
from `dwem-eval solve`, which reads the unit texts); the script stops when
the engine's values differ from the oracle's. Messages are the engine's.

Usage: nerve_muscle_gen_requests.py build/bin/dwem-eval build/human-physiology/pack.json > nerve_muscle_requests.jsonl
"""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nerve_muscle_oracle as oracle  # noqa: E402

BODIES = {
    "hp_nernst_potential": oracle.nernst, "hp_ghk_voltage": oracle.ghk, "hp_chord_conductance": oracle.chord,
    "hp_membrane_time_constant": oracle.tau, "hp_membrane_charge": oracle.charge,
    "hp_length_constant": oracle.length, "hp_ionic_current": oracle.ionic, "hp_strength_duration": oracle.sd,
    "hp_nerve_conduction_velocity": oracle.ncv, "hp_conduction_velocity_scaling": oracle.scaling,
    "hp_hill_force_velocity": oracle.hill, "hp_muscle_max_power": oracle.maxp,
}

# The worked examples (each capability's structured example) and requests
# around the engine's own checks: bounds of the valence, the choice, units.
EXTRA = [
    ("hp_nernst_potential", {"z": 1, "Cout": 4, "Cin": 140}),
    ("hp_ghk_voltage", {"PK": 1, "PNa": 0.04, "PCl": 0.45, "K_o": 4, "K_i": 140, "Na_o": 145, "Na_i": 12,
                        "Cl_o": 116, "Cl_i": 4.2}),
    ("hp_chord_conductance", {"gK": 1, "gNa": 0.05, "gCl": 0.3, "EK": "-0.095 V", "ENa": "0.067 V",
                              "ECl": "-0.09 V"}),
    ("hp_membrane_time_constant", {"Rm": 20000, "Cm": "0.01 F/m^2", "t": "0.01 s"}),
    ("hp_membrane_charge", {"Cm": "0.01 F/m^2", "dV": "0.1 V", "area": "1e-09 m^2"}),
    ("hp_length_constant", {"Rm": 20000, "Ri": 100, "d": "1e-05 m", "x": "0.001 m"}),
    ("hp_ionic_current", {"g": "1e-08 S", "Vm": "-0.07 V", "E": "-0.095 V"}),
    ("hp_strength_duration", {"rheobase": 1, "chronaxie": "0.0005 s", "t": "0.0005 s"}),
    ("hp_nerve_conduction_velocity", {"distance": "0.25 m", "latency_proximal": "0.0085 s",
                                      "latency_distal": "0.0035 s"}),
    ("hp_conduction_velocity_scaling", {"v1": "60 m/s", "d1": "1e-05 m", "d2": "5e-06 m", "fiber": "myelinated"}),
    ("hp_hill_force_velocity", {"F0": "100 N", "a": "25 N", "b": "0.3 m/s", "v": "0.1 m/s"}),
    ("hp_muscle_max_power", {"F0": "100 N", "a": "25 N", "b": "0.3 m/s"}),
    # The pack's bounds of z answer before the procedure; z = 0 is the procedure's to refuse.
    ("hp_nernst_potential", {"z": 4, "Cout": 4, "Cin": 140}),
    ("hp_nernst_potential", {"z": -4, "Cout": 4, "Cin": 140}),
    ("hp_nernst_potential", {"z": "3", "Cout": 4, "Cin": 140}),
    ("hp_nernst_potential", {"z": "-3", "Cout": 4, "Cin": 140}),
    ("hp_nernst_potential", {"z": 0, "Cout": 4, "Cin": 140}),
    ("hp_nernst_potential", {"z": 2.0, "Cout": 2.5, "Cin": 0.0001}),
    ("hp_nernst_potential", {"z": "2.5", "Cout": 4, "Cin": 140}),
    ("hp_nernst_potential", {"z": 1, "Cout": 4, "Cin": 140, "T": "-20 degC"}),
    ("hp_nernst_potential", {"z": 1, "Cout": 4, "Cin": 140, "T": "100 degC"}),
    ("hp_nernst_potential", {"z": 1, "Cout": 4, "Cin": 140, "T": "99.5 degC"}),
    ("hp_nernst_potential", {"z": 1, "Cout": 4, "Cin": 140, "T": "310.15 K"}),
    ("hp_ghk_voltage", {"PK": 1, "PNa": 0.04, "PCl": 0.45, "K_o": 4, "K_i": 140, "Na_o": 145, "Na_i": 12,
                        "Cl_o": 116, "Cl_i": 4.2, "T": "20 degC"}),
    ("hp_ghk_voltage", {"PK": 1, "PNa": 0.04, "PCl": 0.45, "K_o": 4, "K_i": 140, "Na_o": 145, "Na_i": 12,
                        "Cl_o": 116, "Cl_i": 4.2, "T": "5 mV"}),
    ("hp_conduction_velocity_scaling", {"v1": "60 m/s", "d1": "10 um", "d2": "5 um", "fiber": " Myelinated "}),
    ("hp_conduction_velocity_scaling", {"v1": "60 m/s", "d1": "10 um", "d2": "5 um", "fiber": "UNMYELINATED"}),
    ("hp_conduction_velocity_scaling", {"v1": "60 m/s", "d1": "10 um", "d2": "5 um", "fiber": "both"}),
    ("hp_hill_force_velocity", {"F0": "100 N", "a": "25 N", "b": "0.3 m/s", "v": "1.2 m/s"}),
    # A NaN output: the self-check withholds the answer.
    ("hp_muscle_max_power", {"F0": "1e308 N", "a": "1e-10 N", "b": "0.3 m/s"}),
]


# The documented refusals, as requests: the one input each changes.
REFUSED = {
    "hp_nernst_potential": {"z": "0"}, "hp_ghk_voltage": {"PK": 0.0}, "hp_chord_conductance": {"gK": 0.0},
    "hp_membrane_time_constant": {"Rm": 0.0}, "hp_membrane_charge": {"area": "0 um^2"},
    "hp_length_constant": {"Ri": 0.0}, "hp_ionic_current": {"g": "-1 nS"},
    "hp_strength_duration": {"chronaxie": "0 ms"},
    "hp_nerve_conduction_velocity": {"latency_proximal": "3.5 ms", "latency_distal": "8.5 ms"},
    "hp_conduction_velocity_scaling": {"d1": "0 um"}, "hp_hill_force_velocity": {"v": "5 m/s"},
    "hp_muscle_max_power": {"a": "0 N"},
}


def documented(pack):
    """The requests of the documented questions: each solved form and its checks;
    after each key's first form, that form without its first input, with the
    unknown input zz, and with its documented refusal."""
    out = []
    seen = set()
    for form in pack["forms"]:
        key = form.get("key")
        if key not in BODIES or form["outcome"] != "SOLVED":
            continue
        inputs = form["inputs"]
        out.append((key, inputs))
        out.extend((key, check["inputs"]) for check in form.get("checks", []))
        if key in seen:
            continue
        seen.add(key)
        out.append((key, dict(list(inputs.items())[1:])))
        out.append((key, dict(inputs, zz=1)))
        refused = dict(inputs, **REFUSED[key])
        if key == "hp_chord_conductance":
            refused.update(gNa=0.0, gCl=0.0)
        out.append((key, refused))
    return out


def main():
    dwem_eval, pack_path = sys.argv[1], sys.argv[2]
    with open(pack_path) as f:
        pack = json.load(f)
    requests = EXTRA + documented(pack)
    lines = "".join(json.dumps({"key": k, "inputs": i, "target": None}) + "\n" for k, i in requests)
    answers = subprocess.run([dwem_eval, "solve"], input=lines, capture_output=True, text=True,
                             check=True).stdout.splitlines()
    assert len(answers) == len(requests)
    for (key, inputs), text in zip(requests, answers):
        answer = json.loads(text)
        values = [[name, value] for name, value, _unit in answer.get("values") or []]
        if answer["outcome"] == "SOLVED" or "si" in answer:
            kw = {name: value for name, value in answer.get("si", [])}
            for name, value in inputs.items():  # the whole number and the choice as coerced
                if name == "z":
                    kw[name] = int(float(value))
                elif name == "fiber":
                    kw[name] = value.strip().lower()
            expected = oracle.run(BODIES[key], kw)
            if answer["outcome"] == "SOLVED" and expected != dict(values):
                sys.exit(f"{key} {inputs}: the engine gives {values}, the oracle {expected}")
        print(json.dumps({"request": {"key": key, "inputs": inputs}, "outcome": answer["outcome"],
                          "message": answer["message"], "values": values}))


if __name__ == "__main__":
    main()
