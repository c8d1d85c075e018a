# SPDX-License-Identifier: MIT
# What the command-line tests share: the command's place, the schema's validator, runs of the command, fixtures.
import json
import os
import resource
import subprocess

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))  # tests/command/
GOLDEN = os.path.join(HERE, "golden")
MAX_SIZE = 512 << 20  # the largest size that both tools take, on every target
with open(os.path.join(HERE, "..", "..", "tools", "maildparse", "maildparse.schema.json"), encoding="utf-8") as schema_file:
    SCHEMA = json.load(schema_file)


class Setup:
    """What cli_test.py is given: set before any test runs."""
    tool = ""       # the command as the tests run it (through a stack-limiting wrapper)
    real_tool = ""  # the command itself
    examples = ""   # the samples' folder
    dropping = ""   # a platform library that drops empty pieces, put in front with LD_PRELOAD


setup = Setup()


# The schema keywords this validator knows; any other fails, so that a
# schema cannot use a rule that is silently not checked.
ANNOTATIONS = {"$schema", "$id", "title", "description"}
TYPES = {"object": dict, "array": list, "string": str, "boolean": bool, "null": type(None)}


def schema_errors(value, schema, path="$", whole_object=True):
    """The places where value breaks schema (a subset of JSON Schema); an
    anyOf branch describes a part of an object, not all of its keys."""
    if "$ref" in schema:
        target = SCHEMA
        for key in schema["$ref"].lstrip("#/").split("/"):
            target = target[key]
        return schema_errors(value, target, path)
    unknown = set(schema) - ANNOTATIONS - {"type", "enum", "minimum", "maximum", "required", "properties",
                                           "additionalProperties", "items", "$defs", "anyOf"}
    if unknown:
        raise AssertionError(f"the test's validator does not know the schema keywords {sorted(unknown)}")
    errors = []
    kinds = schema.get("type", [])
    kinds = [kinds] if isinstance(kinds, str) else kinds

    def is_kind(kind):
        if kind == "integer":
            return isinstance(value, int) and not isinstance(value, bool)
        return isinstance(value, TYPES[kind]) and not (kind != "boolean" and isinstance(value, bool))

    if kinds and not any(is_kind(kind) for kind in kinds):
        return [f"{path}: {value!r} is not of type {kinds}"]
    if "enum" in schema and value not in schema["enum"]:
        errors.append(f"{path}: {value!r} is not one of {schema['enum']}")
    if isinstance(value, int) and not isinstance(value, bool):
        if value < schema.get("minimum", value) or value > schema.get("maximum", value):
            errors.append(f"{path}: {value} is out of range")
    if isinstance(value, dict):
        errors += [f"{path}: {key} is missing" for key in schema.get("required", []) if key not in value]
        properties = schema.get("properties", {})
        for key, member in value.items():
            if key in properties:
                errors += schema_errors(member, properties[key], f"{path}.{key}")
            elif "properties" in schema and whole_object:
                # The schema lets a later minor version add keys; the tests
                # hold this version to the keys that the schema names.
                errors.append(f"{path}: {key} is not in the schema")
    if "anyOf" in schema and all(schema_errors(value, branch, path, False) for branch in schema["anyOf"]):
        errors.append(f"{path}: matches none of {[b.get('description', b) for b in schema['anyOf']]}")
    if isinstance(value, list) and "items" in schema:
        for i, item in enumerate(value):
            errors += schema_errors(item, schema["items"], f"{path}[{i}]")
    return errors


def validated(line):
    """One JSON output line, parsed, after checking it against the schema."""
    record = json.loads(line)
    errors = schema_errors(record, SCHEMA)
    if errors:
        raise AssertionError("the output breaks tools/maildparse/maildparse.schema.json:\n" + "\n".join(errors))
    return record


def run(*args, stdin=b""):
    done = subprocess.run([setup.tool, *args], input=stdin, capture_output=True, timeout=30)
    out = done.stdout.decode("utf-8")
    if "--json" in args and "--help" not in args:
        for line in out.splitlines():
            validated(line)
    return done.returncode, out, done.stderr.decode("utf-8")


def run_fds(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, close=(), limit=None):
    """Runs the tool with the given descriptors; close names descriptors to
    close in the child, limit an address-space limit in bytes."""
    def prepare():
        for fd in close:
            os.close(fd)
        if limit:
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    done = subprocess.run([setup.tool, *args], stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                          preexec_fn=prepare, timeout=60)
    return done.returncode, done.stderr.decode("utf-8")


def example(name):
    return os.path.join(setup.examples, name)


HEAD = "OK\toverview\tserver:mx,port:995,user:u1\tnumber:3\tnumber_new:1\tnumber_marked:2"


def mail(uid, tail="<_state>read</_state><_attach>no</_attach>"):
    return f"<_mail><_from>f</_from><_subject>s</_subject><_uid>{uid}</_uid><_date_sec>1</_date_sec>{tail}"


END = object()


def write_file(directory, name, data):
    path = os.path.join(directory, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def read_example(name):
    with open(example(name), "rb") as f:
        return f.read()
