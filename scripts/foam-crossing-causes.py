#!/usr/bin/env python3
"""For each pair of foam faces that first cross at some step of a run, the exchanges of the six
steps before it that made an edge of either face. Usage: scripts/foam-crossing-causes.py RUN_FOLDER
STEPS, where RUN_FOLDER holds the run's snapshots (OutputEvery 1), named model.*.txt, and its
standard output saved as out.txt (the exchange log)."""
import glob
import importlib.util
import os
import re
import sys

_spec = importlib.util.spec_from_file_location(
    "crossings", os.path.join(os.path.dirname(os.path.abspath(__file__)), "foam-face-crossings.py"))
_crossings = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_crossings)
read, check = _crossings.read, _crossings.check
run=sys.argv[1]; upto=int(sys.argv[2])
files=sorted(glob.glob(run+'/model.0*.txt'))[:upto]
log=open(run+'/out.txt').read().split('outputting ')
# log chunk k (after 'outputting file_k') holds the exchanges of the step that produced file_{k+1}
chunks={}
for c in log[1:]:
    name=c.split('\n')[0].strip()
    chunks[name]=c
seen=set()
prevmax=[]
for k,f in enumerate(files):
    nodes,edges,faces=read(f)
    prevmax.append(max(edges))
    mean,rel,pair,count,pairs=check(f)
    for (a,b),d in pairs.items():
        if (a,b) in seen: continue
        seen.add((a,b))
        lim=prevmax[max(0,k-6)]
        new=[e for x in (a,b) for e in faces[x][3] if e>lim]
        print(f"step {k}: faces {a}({faces[a][0]}|{faces[a][1]}) {b}({faces[b][0]}|{faces[b][1]}) depth {d/mean:.4f}; recent edges {new}")
        for j in range(max(0,k-6),k):
            nm=files[j].split('/')[-1]
            for line in chunks.get(nm,'').split('\n'):
                if ('Triangle' in line) and any(re.search(r'\b%d\b'%e,line) for e in new):
                    print(f"    step {j+1}: {line}")
