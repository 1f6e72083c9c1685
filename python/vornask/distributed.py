"""All-against-all RMSD and map-model correlation on a Dask cluster.

Every task reads its own files and computes with the library, so the workers need the files at
the same paths (a shared file system) and ``vornask`` importable. Relative paths are taken from
the caller's working directory. Tasks are pure: the same input
gives the same output, so when the scheduler reruns the tasks of a worker that died, nothing is
lost or counted twice. A file that cannot be read fails its task with an error naming the file,
and the call raises that error; no partial result is returned.

    >>> from distributed import Client
    >>> from vornask import distributed
    >>> client = Client("tcp://scheduler:8786")
    >>> m = distributed.rmsd_matrix(paths, client=client, superpose=True)   # (N, N) array

With ``client=None`` a cluster of worker processes on this machine is started for the call and
closed afterwards.
"""

import contextlib
import glob
import logging
import os
import uuid
from typing import Any, Dict, Iterable, Iterator, List, Literal, Optional, Sequence, Tuple, Union

import numpy as np
from dask.base import tokenize
from distributed import Client, LocalCluster, as_completed, get_worker

from . import _core

PathLike = Union[str, "os.PathLike[str]"]
Format = Literal["text", "csv", "json"]
Metric = Literal["rmsd", "tm", "gdt_ts", "lddt"]
Per = Literal["residue", "chain", "none"]

_RMSD_OPTIONS = ("atoms", "match", "superpose", "fit", "divisor", "chains", "metric")
_EXTENSIONS = {"text": "txt", "csv": "csv", "json": "jsonl"}

logger = logging.getLogger("vornask")


def _task_threads() -> int:
    """Threads for the task running now: the worker's threads not taken by its other running tasks."""
    try:
        worker = get_worker()
    except ValueError:  # not inside a task
        return 0
    busy = max(1, worker.state.executing_count)
    return max(1, worker.state.nthreads // busy)


@contextlib.contextmanager
def _using(client: Optional[Client]) -> Iterator[Client]:
    if client is not None:
        yield client
        return
    cores = os.cpu_count() or 1
    workers = min(cores, 4)
    with LocalCluster(n_workers=workers, threads_per_worker=max(1, cores // workers), processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as local:
        yield local


def _absolute(paths: List[str]) -> List[str]:
    """The paths as workers with another working directory must open them."""
    here = os.getcwd()
    return [os.path.join(here, p) for p in paths]


def _measure_options(options: Dict[str, Any]) -> Dict[str, Any]:
    unknown = sorted(set(options) - set(_RMSD_OPTIONS))
    if unknown:
        raise TypeError(f"unknown RMSD option(s): {', '.join(unknown)} (known: {', '.join(_RMSD_OPTIONS)})")
    _core._rmsd_block([], [], **options)  # ValueError for an invalid value, before any task runs
    return dict(options)


def _block_task(refs: List[str], models: List[str], options: Dict[str, Any]) -> np.ndarray:
    return _core._rmsd_block(refs, models, threads=_task_threads(), **options)


def _path_lists(files: List[str], labels: List[str]) -> Tuple[List[str], List[str]]:
    return files, labels


def _rows_task(lists: Tuple[List[str], List[str]], first: int, last: int, target: str, fmt: str,
               options: Dict[str, Any]) -> Tuple[str, int, str]:
    # Written under a name of its own and renamed into place: a task that dies or reruns never
    # leaves a partial or doubled block under the final name.
    paths, labels = lists
    folder, name = os.path.split(target)
    temp = os.path.join(folder, f".{name}.{uuid.uuid4().hex}.tmp")
    try:
        missing, first_missing = _core._rmsd_rows_file(paths, first, last, temp, labels=labels, format=fmt,
                                                       threads=_task_threads(), **options)
        os.replace(temp, target)
    except BaseException:
        with contextlib.suppress(OSError):
            os.remove(temp)
        raise
    return target, missing, first_missing


def _run(client: Client, tasks: Sequence[Tuple[str, Any, tuple]], shared: Optional[tuple] = None
         ) -> Iterator[Tuple[int, Any]]:
    """Submits (key, function, arguments) tasks and yields (task index, result) as they finish;
    the first failure cancels the rest and is raised. shared: (key, function, arguments) of a
    task whose result every task takes as its first argument (held once, rebuilt if lost)."""
    first = [client.submit(shared[1], *shared[2], key=shared[0], pure=True)] if shared else []
    futures = [client.submit(fn, *first, *args, key=key, pure=True) for key, fn, args in tasks]
    index = {f.key: k for k, f in enumerate(futures)}
    try:
        for future, result in as_completed(futures, with_results=True):
            yield index[future.key], result
            future.release()
    finally:
        client.cancel(futures + first)


def rmsd_matrix(paths: Iterable[PathLike], client: Optional[Client] = None, block: int = 256,
                output: Optional[PathLike] = None, format: Format = "text",
                **rmsd_options: Any) -> Union[np.ndarray, List[str]]:
    """All-against-all RMSD of structure files on a Dask cluster: ``pair_matrix`` with metric="rmsd"."""
    return pair_matrix(paths, metric="rmsd", client=client, block=block, output=output, format=format,
                       **rmsd_options)


def pair_matrix(paths: Iterable[PathLike], metric: Metric = "rmsd", client: Optional[Client] = None,
                block: int = 256, output: Optional[PathLike] = None, format: Format = "text",
                **rmsd_options: Any) -> Union[np.ndarray, List[str]]:
    """All-against-all comparison of structure files on a Dask cluster, as ``vornask matrix
    --metric METRIC`` computes it: metric "rmsd", "tm" (TM-score), "gdt_ts" or "lddt".

    Returns the (N, N) float64 array ``M`` with ``M[i, j]`` the value of ``paths[j]`` measured
    against the reference ``paths[i]`` (the first model of each file; NaN where no atom pair is
    formed), the values of row i and column j of ``vornask matrix --square`` on the same files
    with the same options. rmsd_options are those of ``vornask.rmsd``: atoms, match, superpose, fit,
    divisor, chains.

    The matrix is split into blocks of ``block`` rows by ``block`` columns, one task each; a task
    reads the files of its block and computes it on as many threads as its worker has free.

    With ``output=DIR`` nothing is gathered: each task computes ``block`` rows against every
    structure and writes them in the command's long format (``format``: text, csv or json, the
    header in the first file only) to a file of DIR named by its block index; the call returns
    the list of files, whose concatenation in order is the output of ``vornask matrix`` on the
    files. Each file is written under a temporary name and renamed into place. DIR must be on a
    file system the workers share with the caller.

    client: a ``distributed.Client`` to run on; None starts a local cluster of worker processes
    for the call. Raises the error of the first file that cannot be read (OSError naming it), or
    ValueError for a file with no selected atom.
    """
    paths = [os.fspath(p) for p in paths]
    options = _measure_options(dict(rmsd_options, metric=metric))
    if not isinstance(block, int) or block < 1:
        raise ValueError("block must be a positive integer")
    if format not in _EXTENSIONS:
        raise ValueError(f'format must be "text", "csv" or "json", not "{format}"')
    n = len(paths)
    starts = list(range(0, n, block))
    token = tokenize(paths, os.getcwd(), options, block, format if output is not None else None)
    files = _absolute(paths)

    if output is None:
        result = np.empty((n, n))
        tasks = [(f"vornask-rmsd-block-{token}-{bi}-{bj}", _block_task,
                  (files[i:i + block], files[j:j + block], options))
                 for bi, i in enumerate(starts) for bj, j in enumerate(starts)]
        if tasks:
            with _using(client) as c:
                for k, values in _run(c, tasks):
                    i, j = starts[k // len(starts)], starts[k % len(starts)]
                    result[i:i + block, j:j + block] = values
        return result

    folder = os.path.abspath(os.fspath(output))
    os.makedirs(folder, exist_ok=True)
    digits = max(5, len(str(len(starts) - 1)))
    names = [os.path.join(folder, f"{metric}-{b:0{digits}d}.{_EXTENSIONS[format]}") for b in range(len(starts))]
    # The path lists go to the workers once, not with every task.
    lists = (f"vornask-rmsd-paths-{token}", _path_lists, (files, paths))
    tasks = [(f"vornask-rmsd-rows-{token}-{b}", _rows_task, (i, min(i + block, n), names[b], format, options))
             for b, i in enumerate(starts)]
    missing, first_missing = 0, ""
    try:
        if tasks:
            with _using(client) as c:
                for k, (_, count, first) in sorted(_run(c, tasks, lists)):
                    if count and not missing:
                        first_missing = first
                    missing += count
    finally:
        # Temporary files of tasks that died or were cancelled half-way.
        for name in names:
            folder_of, base = os.path.split(name)
            for stale in glob.glob(os.path.join(glob.escape(folder_of), f".{glob.escape(base)}.*.tmp")):
                with contextlib.suppress(OSError):
                    os.remove(stale)
    if missing:
        logger.warning("no atom pairs in %d pair(s), first %s (left empty)", missing, first_missing)
    return names


_TABLE_FIELDS = [("map", "U"), ("model", "U"), ("scope", "U7"), ("chain", "U"), ("number", "i4"),
                 ("icode", "U"), ("name", "U"), ("atoms", "i8"), ("voxels", "i8"), ("rscc", "f4")]


def _rscc_task(map_path: str, model_path: str, resolution: float, per: str, mask_radius: float) -> Dict[str, Any]:
    # The model density and correlation run on the library's threads, a process-wide setting:
    # the worker's free threads (the values are the same for any count).
    _core.set_threads(_task_threads())
    return _core._rscc_pair(map_path, model_path, resolution=resolution, per=per, mask_radius=mask_radius)


def rscc_many(pairs: Iterable[Tuple[PathLike, PathLike]], client: Optional[Client] = None,
              resolution: float = 0.0, per: Per = "residue", mask_radius: float = 0.0) -> np.ndarray:
    """Real-space correlation of many (map, model) file pairs on a Dask cluster, one task a pair,
    with the values of ``vornask rscc MAP MODEL`` on each.

    resolution: the map resolution in A (0: derived from the grid); per: "residue", "chain" or
    "none"; mask_radius: one mask radius for every atom in A (0: each atom's own).

    Returns one numpy structured array, the rows of the command's table for each pair in the
    order of ``pairs``, each prefixed by its files: fields map, model, scope ("model" for the
    overall value, then "residue" or "chain" rows), chain, number, icode, name, atoms, voxels,
    rscc (float32). Where the command prints no value, number is 0, voxels is -1 and rscc NaN.
    ``pandas.DataFrame(table)`` turns it into a data frame.

    client: a ``distributed.Client``; None starts a local cluster for the call. Raises the error
    of the first pair that fails: OSError naming a file that cannot be read, ValueError for a
    model with no atom inside its map's box.
    """
    pairs = [(os.fspath(m), os.fspath(x)) for m, x in pairs]
    if per not in ("residue", "chain", "none"):
        raise ValueError(f'per must be "residue", "chain" or "none", not "{per}"')
    if not resolution >= 0 or not mask_radius >= 0:
        raise ValueError("resolution and mask_radius must be 0 or more")
    token = tokenize(pairs, os.getcwd(), resolution, per, mask_radius)
    tasks = [(f"vornask-rscc-{token}-{k}", _rscc_task, (m, x, float(resolution), per, float(mask_radius)))
             for k, (m, x) in enumerate(zip(_absolute([m for m, _ in pairs]), _absolute([x for _, x in pairs])))]
    results: List[Optional[Dict[str, Any]]] = [None] * len(tasks)
    if tasks:
        with _using(client) as c:
            for k, value in _run(c, tasks):
                results[k] = value
    rows = []
    scope = "residue" if per == "residue" else "chain"
    for (m, x), r in zip(pairs, results):
        rows.append((m, x, "model", "", 0, "", "", r["atoms"], -1, r["rscc"]))
        rows.extend((m, x, scope, *part) for part in r["parts"])
    widths = {}
    for k, (name, kind) in enumerate(_TABLE_FIELDS):
        if kind == "U":
            widths[name] = max([1] + [len(row[k]) for row in rows])
    dtype = [(name, f"U{widths[name]}" if kind == "U" else kind) for name, kind in _TABLE_FIELDS]
    return np.array(rows, dtype=dtype)
