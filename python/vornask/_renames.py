"""Earlier spellings of the package's names, still accepted with a DeprecationWarning.

Each entry says what the old name meant, so that a script that relies on it keeps its result and
learns the name that says the same thing now.
"""

import functools
import warnings
from typing import Any, Callable, Dict

from . import _core

# Keyword arguments: callable -> {old keyword: (new keyword, why)}.
_KEYWORDS: Dict[str, Dict[str, tuple]] = {
    "Map.simulate": {
        "blur": ("mask_blur", "it is the smoothing length of the mask in A; a B factor added to "
                              "every atom is b_add"),
        "force_mask": ("mask_radius", "one mask radius in A for every atom"),
    },
    "Map.rscc_per_residue": {
        "force_mask": ("mask_radius", "one mask radius in A for every atom"),
    },
    "Map.from_cell": {
        "grid": ("cell_grid", "the grid intervals along a, b, c over the cell"),
        "origin": ("origin_index", "a grid index of the first point; Map.origin is in A"),
    },
}

# Properties: class -> {old name: (new name, why)}.
_PROPERTIES: Dict[str, Dict[str, tuple]] = {
    "Residue": {"num": ("number", "the residue number, as in every table")},
    "Atom": {"model": ("model_number", "the number of the file's model; a model is a Model")},
    "Map": {"grid": ("extent", "the points of the map along x, y, z"),
            "symmetry_count": ("symmetry_operators", "the number of symmetry operators, as mapinfo's key")},
}


class Table(dict):
    """A table as a dict of equal-length numpy arrays, one per field.

    A per-residue table names its fields as the Residue attributes and the commands' columns do
    (chain, number, icode, name, atoms); the atom table names the atom's own fields as the Atom
    attributes do (name, altloc, ...) and those of its residue with the prefix residue_ on the same
    names. An earlier key of a field still reads it, with a DeprecationWarning; iteration, len()
    and keys() show only the current keys.
    """

    earlier: Dict[str, str] = {}  # earlier key -> current key
    where = "table"

    def _current(self, key: Any) -> Any:
        new = self.earlier.get(key) if isinstance(key, str) else None
        if new is not None:
            warnings.warn(f'{self.where}["{key}"] is deprecated: use ["{new}"] (the same field)',
                          DeprecationWarning, stacklevel=3)
        return new

    def __missing__(self, key: Any) -> Any:
        new = self._current(key)
        if new is None:
            raise KeyError(key)
        return dict.__getitem__(self, new)

    def get(self, key: Any, default: Any = None) -> Any:
        if dict.__contains__(self, key):
            return dict.__getitem__(self, key)
        new = self._current(key)
        return dict.get(self, new, default) if new is not None else default

    def __contains__(self, key: Any) -> bool:
        return dict.__contains__(self, key) or self._current(key) is not None


class AtomTable(Table):
    earlier = {"insertion_code": "residue_icode", "atom_name": "name", "model": "model_number"}
    where = "Model.atom_table()"


class ResidueTable(Table):
    earlier = {"residue_number": "number", "insertion_code": "icode", "residue_name": "name",
               "atom_count": "atoms"}
    where = "Model.residue_table()"


class CorrelationTable(Table):
    earlier = dict(ResidueTable.earlier, voxel_count="voxels")
    where = "Map.rscc_per_residue()"


# Methods that return a dict table -> its class.
_TABLES: Dict[str, type] = {
    "Model.atom_table": AtomTable,
    "Model.residue_table": ResidueTable,
    "Map.rscc_per_residue": CorrelationTable,
}


def _tables(cls: type, func: Callable[..., Any]) -> Callable[..., Any]:
    @functools.wraps(func)
    def call(*args: Any, **kwargs: Any) -> Any:
        return cls(func(*args, **kwargs))

    return call


def _warn(old: str, new: str, why: str) -> None:
    warnings.warn(f"{old} is deprecated: use {new} ({why})", DeprecationWarning, stacklevel=3)


def _keywords(name: str, func: Callable[..., Any], renames: Dict[str, tuple]) -> Callable[..., Any]:
    @functools.wraps(func)
    def call(*args: Any, **kwargs: Any) -> Any:
        for old, (new, why) in renames.items():
            if old in kwargs:
                if new in kwargs:
                    raise TypeError(f"{name}() takes {new}= or its old spelling {old}=, not both")
                _warn(f"{name}({old}=)", f"{new}=", why)
                kwargs[new] = kwargs.pop(old)
        return func(*args, **kwargs)

    return call


def _property(cls_name: str, old: str, new: str, why: str) -> property:
    def get(self: Any) -> Any:
        _warn(f"{cls_name}.{old}", f"{cls_name}.{new}", why)
        return getattr(self, new)

    return property(get, doc=f"Deprecated spelling of {new}.")


def install() -> None:
    """Puts the old spellings on the compiled classes."""
    for name, renames in _KEYWORDS.items():
        cls_name, method = name.split(".")
        cls = getattr(_core, cls_name)
        raw = cls.__dict__[method]
        if isinstance(raw, staticmethod):
            setattr(cls, method, staticmethod(_keywords(name, raw.__func__, renames)))
        else:
            setattr(cls, method, _keywords(name, getattr(cls, method), renames))
    for name, table in _TABLES.items():
        cls_name, method = name.split(".")
        cls = getattr(_core, cls_name)
        setattr(cls, method, _tables(table, getattr(cls, method)))
    for cls_name, props in _PROPERTIES.items():
        cls = getattr(_core, cls_name)
        for old, (new, why) in props.items():
            setattr(cls, old, _property(cls_name, old, new, why))
