#!/usr/bin/python3
"""Loopback TLS server playing the cloud services for the tests.

Prints its port on the first line of stdout, then serves until stdin closes or the
lifetime passes. Every request's OAuth 1.0a HMAC-SHA1 signature is recomputed.
"""
import argparse
import base64
import hashlib
import hmac
import json
import re
import socket
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def enc(text):
    return urllib.parse.quote(text, safe="-._~")


def png(size):
    import struct
    import zlib

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    raw = b"".join(b"\x00" + b"\xff\x00\x00" * size for _ in range(size))
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)) + \
        chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def parse_oauth(header):
    if not header or not header.startswith("OAuth "):
        return None
    params = {}
    for piece in header[6:].split(","):
        piece = piece.strip()
        if "=" not in piece:
            return None
        name, value = piece.split("=", 1)
        params[urllib.parse.unquote(name)] = urllib.parse.unquote(value.strip('"'))
    return params


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out in separate writes: without this each answer waits on the
    # client's delayed acknowledgement.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def signature_ok(self, method, query_pairs, token=None, token_secret=None):
        oauth = parse_oauth(self.headers.get("Authorization", ""))
        if oauth is None or "oauth_signature" not in oauth:
            return False
        cfg = self.server.cfg
        token = cfg.token if token is None else token
        token_secret = cfg.token_secret if token_secret is None else token_secret
        if oauth.get("oauth_consumer_key") != cfg.consumer_key or oauth.get("oauth_token", "") != token:
            return False
        if oauth.get("oauth_signature_method") != "HMAC-SHA1":
            return False
        signature = oauth.pop("oauth_signature")
        pairs = [(enc(k), enc(v)) for k, v in list(oauth.items()) + query_pairs]
        pairs.sort()
        normal = "&".join("%s=%s" % p for p in pairs)
        base_url = "https://%s%s" % (self.headers["Host"], urllib.parse.urlsplit(self.path).path)
        base = "&".join([method, enc(base_url), enc(normal)])
        key = (enc(cfg.consumer_secret) + "&" + enc(token_secret)).encode()
        expected = base64.b64encode(hmac.new(key, base.encode(), hashlib.sha1).digest()).decode()
        return hmac.compare_digest(expected, signature)

    def reply(self, code, body, content_type="application/json", headers=None):
        if isinstance(body, str):
            body = body.encode()
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self, method):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qsl(url.query, keep_blank_values=True)
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            # The client writes a request's body after its headers and waits for their
            # acknowledgement, which the kernel would hold back for a while.
            self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)
        slow = float(self.server.mode.get("upload_slow_read", 0)) if url.path.endswith("/files") else 0
        if url.path.endswith("/files"):
            with self.server.stats_lock:
                self.server.stats["upload_requests"] += 1
        if slow and length:
            # Reads an upload in 256 KiB pieces, so the client's progress moves slowly.
            chunks = []
            with self.server.stats_lock:
                self.server.stats["reading_uploads"] += 1
            try:
                while length > 0:
                    piece = self.rfile.read(min(262144, length))
                    if not piece:
                        break
                    chunks.append(piece)
                    length -= len(piece)
                    time.sleep(slow)
            except OSError:
                pass
            finally:
                with self.server.stats_lock:
                    self.server.stats["reading_uploads"] -= 1
            if length > 0:
                # The client gave up: nothing is stored.
                self.close_connection = True
                return
            body = b"".join(chunks)
        else:
            body = self.rfile.read(length) if length else b""
        self.body = body
        self.server.log.append({"method": method, "path": url.path, "query": url.query,
                                "authorization": self.headers.get("Authorization", "")})
        raw = self.server.mode.get("raw", {}).get(method + " " + url.path)
        if raw is not None and url.path != "/test/mode":
            # Scripted raw answers (base64), one per request, the last one kept.
            answer = raw.pop(0) if len(raw) > 1 else raw[0]
            return self.reply(200, base64.b64decode(answer), self.server.mode.get("raw_type", "application/xml"))
        if url.path == "/profile":
            if not self.signature_ok(method, query):
                return self.reply(401, '{"error": "bad signature"}')
            return self.reply(200, json.dumps(self.server.cfg.profile))
        if url.path == "/session":
            ok = self.signature_ok(method, query) and "oauth_" not in url.query
            return self.reply(200 if ok else 401, "{}")
        if url.path == "/oauth/request_token":
            if not self.signature_ok(method, query, token="", token_secret=""):
                return self.reply(401, "")
            oauth = parse_oauth(self.headers["Authorization"])
            self.server.callback = oauth.get("oauth_callback", "")
            return self.reply(200, "oauth_token=temp-1&oauth_token_secret=temp-secret&oauth_callback_confirmed=true",
                              "application/x-www-form-urlencoded")
        if url.path == "/oauth/authorize":
            if dict(query).get("oauth_token") != "temp-1" or not self.server.callback.startswith("http://127.0.0.1:"):
                return self.reply(400, "")
            location = self.server.callback + ("&" if "?" in self.server.callback else "?") + \
                "oauth_token=temp-1&oauth_verifier=verifier-9"
            return self.reply(302, "", "text/plain", {"Location": location})
        if url.path == "/oauth/access_token":
            oauth = parse_oauth(self.headers.get("Authorization", "")) or {}
            if oauth.get("oauth_verifier") != "verifier-9" or \
                    not self.signature_ok(method, query, token="temp-1", token_secret="temp-secret"):
                return self.reply(401, "")
            cfg = self.server.cfg
            return self.reply(200, "oauth_token=%s&oauth_token_secret=%s" % (enc(cfg.token), enc(cfg.token_secret)),
                              "application/x-www-form-urlencoded")
        if url.path == "/test/seed":
            self.server.nodes = {n["id"]: n for n in json.loads(body or b"[]")}
            return self.reply(200, "{}")
        if url.path == "/test/mode":
            update = json.loads(body or b"{}")
            if update.pop("release", False):
                self.server.release.set()
            self.server.mode.update(update)
            return self.reply(200, "{}")
        if url.path.startswith("/thumbs/"):
            return self.reply(200, png(int(url.path.rsplit("/", 1)[1])), "image/png")
        if url.path.startswith("/storage/"):
            return self.service(method, url.path, dict(query), query)
        if url.path == "/7.4/LDQ/xfbvgdwwr/6040923202944889809260389343":
            pieces = [p.split("=", 1) for p in body.decode().split("&")]
            names = [p[0] for p in pieces]
            if names != ["clientID", "timestamp", "email", "comment", "category", "signature"]:
                return self.reply(400, "<Error>fields</Error>", "application/xml")
            raw = dict((k, urllib.parse.unquote(v)) for k, v in pieces)
            signed = "/feedbacks/1111111111111111111111111111?" + "&".join(
                "%s=%s" % (k, raw[k]) for k in names[:5])
            expected = base64.b64encode(hmac.new(self.server.cfg.feedback_key.encode(), signed.encode(),
                                                 hashlib.sha1).digest()).decode()
            self.server.log.append({"feedback": body.decode(), "signed_ok": expected == raw["signature"]})
            if expected != raw["signature"] or raw["clientID"] != self.server.cfg.feedback_client:
                return self.reply(403, "<Error>signature</Error>", "application/xml")
            answer = self.server.mode.get("feedback", "ok")
            if answer == "lower":
                return self.reply(200, "<error>refused</error>", "application/xml")
            if answer == "status":
                return self.reply(503, "<Ok/>", "application/xml")
            return self.reply(200, "<Ok/>", "application/xml")
        if url.path.startswith("/share_to_gallery/"):
            return self.gallery(method, url.path[len("/share_to_gallery/"):], dict(query), body)
        if "/API/" in url.path:
            return self.processing(method, url.path.split("/API", 1)[1], query, body)
        if url.path == "/test/stats":
            return self.reply(200, json.dumps(self.server.stats))
        if url.path == "/test/sink":
            # An unsigned upload that stores nothing: the reference transfer for curl.
            return self.reply(201, "{}")
        if url.path == "/test/blob":
            # A stored file of the given size, without an upload.
            spec = json.loads(body or b"{}")
            node = {"id": spec["id"], "name": spec.get("name", spec["id"]), "parent": spec.get("parent", "root"), "type": "file",
                    "size": int(spec["size"])}
            self.server.nodes[node["id"]] = node
            # A pattern of a prime period: a range written in the wrong place shows.
            pattern = bytes(range(251)) * (node["size"] // 251 + 1) if spec.get("pattern") else None
            self.server.contents[node["id"]] = pattern[: node["size"]] if pattern else b"b" * node["size"]
            return self.reply(200, "{}")
        if url.path.startswith("/test/content/"):
            # The same bytes as a signed download, unsigned, for curl.
            return self.reply(200, self.server.contents.get(url.path.rsplit("/", 1)[1], b""), "application/octet-stream")
        if url.path == "/test/nodes":
            return self.reply(200, json.dumps(list(self.server.nodes.values())))
        if url.path == "/test/log":
            return self.reply(200, json.dumps(self.server.log))
        if url.path.startswith("/v1/my/"):
            if not self.signature_ok(method, query) or "oauth_" in url.query:
                return self.reply(401, "")
            return self.storage(method, url.path[len("/v1/my/"):].split("/"), dict(query))
        if url.path == "/echo":
            signed = list(query) + json.loads(self.headers.get("X-Signed-Params", "[]"))
            out = {"method": method, "path": url.path, "query": url.query,
                   "signature_ok": self.signature_ok(method, [tuple(p) for p in signed]),
                   "content_type": self.headers.get("Content-Type", ""),
                   "body": base64.b64encode(body).decode()}
            return self.reply(200, json.dumps(out))
        if url.path == "/slow":
            time.sleep(min(float(dict(query).get("ms", "100")) / 1000.0, 10.0))
            return self.reply(200, "{}")
        if url.path == "/stall":
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"{\"partial\":")
            self.wfile.flush()
            time.sleep(8)
            return
        if url.path == "/status":
            return self.reply(int(dict(query).get("code", "500")), '{"error": true}')
        return self.reply(404, "{}")

    def node_xml(self, node):
        from xml.sax.saxutils import quoteattr, escape
        return "<Node id=%s name=%s parent=%s size=%s type=%s><Description>%s</Description></Node>" % (
            quoteattr(node["id"]), quoteattr(node["name"]), quoteattr(node.get("parent", "root")),
            quoteattr(str(node.get("size", 0))), quoteattr(node.get("type", "file")),
            escape(node.get("description", "")))

    def form_fields(self, body):
        import email.parser
        import email.policy
        ctype = self.headers.get("Content-Type", "")
        if not ctype.startswith("multipart/form-data"):
            return []
        # Accept an unquoted boundary holding characters such as "/".
        head, _, boundary = ctype.partition("boundary=")
        if boundary and not boundary.startswith('"'):
            ctype = head + 'boundary="' + boundary + '"'
        message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
            b"Content-Type: " + ctype.encode() + b"\r\n\r\n" + body)
        fields = []
        for part in message.iter_parts():
            disposition = part.get("Content-Disposition", "")
            params = dict(part.get_params(header="content-disposition")[1:])
            payload = part.get_payload(decode=True)
            field = {"name": params.get("name", ""), "filename": params.get("filename"),
                     "type": part.get_content_type() if part.get("Content-Type") else "",
                     "value": payload.decode("utf-8", "replace")}
            # A file's bytes as sent, for judging the upload itself.
            if params.get("filename") is not None:
                field["data"] = base64.b64encode(payload).decode()
            fields.append(field)
        return fields

    def gallery(self, method, path, query, body):
        base = "https://" + self.headers["Host"]
        mode = self.server.mode
        html = "text/html"
        entry = {"gallery": method + " " + path, "query": query, "fields": self.form_fields(body),
                 "basic_ok": self.headers.get("Authorization", "") == "Basic " + self.server.cfg.gallery_credential,
                 "agent": self.headers.get("User-Agent", "")}
        self.server.log.append(entry)
        if method == "POST" and not entry["basic_ok"]:
            return self.reply(401, "", html)
        if path == "start":
            ok = all(query.get(k) for k in ("uid", "email", "userid")) and query.get("asset_token")
            return self.reply(200 if ok else 400, "ok", html)
        if path == "isUserAgreedToU":
            return self.reply(200, mode.get("tou", '{"status": true}'), "application/json")
        if path == "upload":
            return self.reply(200, mode.get("upload", '{"data": {"id": "A1", "asset_token": "T1"}}'), "application/json")
        if path == "projects/new":
            return self.reply(200, mode.get("newpage", '<html><head><meta name="csrf-token" content="CSRF-9"></head></html>'), html)
        if method == "POST" and path == "projects":
            fields = dict((f["name"], f["value"]) for f in entry["fields"])
            if fields.get("authenticity_token") != "CSRF-9":
                return self.reply(422, "", html)
            status = int(mode.get("form_status", "302"))
            target = mode.get("form_link", base + "/share_to_gallery/done")
            return self.reply(status, '<html><body><p>x</p><a href="%s">here</a><a href="/other">o</a></body></html>' % target, html)
        if path == "done":
            link = mode.get("done_link", base + "/projects/42")
            return self.reply(200, '<html><body><a href="%s">Statue</a></body></html>' % link, html)
        if path == "projects":
            return self.reply(200, '<html><body><div class="project wide"><div class="image"><img src="/p1.png"></div>'
                                   '<div class="link"><a href="/projects/1">Statue</a></div><div class="description">Old stone'
                                   '</div><div class="category"> [12] </div><div class="tags">["a", "b"]</div></div>'
                                   '<div class="project"><div class="category">x</div></div></body></html>', html)
        return self.reply(404, "", html)

    PROCESSING = {
        "POST /photoscene": "<Response><Photoscene><photosceneid>PS1</photosceneid></Photoscene></Response>",
        "POST /scan/scan2meshscene": "<Response><Photoscene><scansceneid>SC1</scansceneid></Photoscene></Response>",
        "POST /photoscene/PS1": "<Response><Photoscene><photosceneid>PS2</photosceneid><photosceneid>PS3</photosceneid></Photoscene></Response>",
        "POST /scan/SC1": "<Response><Photoscene><photosceneid>SC2</photosceneid></Photoscene></Response>",
        "GET /photoscene/PS2/progress": "<Response><Photoscene><progressmsg>DONE</progressmsg><progress>100</progress></Photoscene></Response>",
        "GET /photoscene/foruser": "<Response><Photoscenes><photosceneid>X</photosceneid><photosceneid>Y</photosceneid><photosceneid>Z</photosceneid></Photoscenes></Response>",
        "GET /queue/traffic": "<Response><nbprojectinqueue>3</nbprojectinqueue><nbprojectinqueue>x</nbprojectinqueue><nbprojectinqueue>4</nbprojectinqueue></Response>",
        "POST /photoscene/PS2/cancel": "<Response/>",
        "DELETE /photoscene/PS2": "<Response><deleted>1</deleted></Response>",
    }

    def processing(self, method, path, pairs, body):
        fields = self.form_fields(body)
        signed = list(pairs) + [(f["name"], f["value"]) for f in fields if f["filename"] is None]
        self.server.log.append({"processing": method + " " + path, "fields": fields, "query": pairs,
                                "signed_ok": self.signature_ok(method, signed)})
        if not self.signature_ok(method, signed):
            return self.reply(401, "<Response><Error><code>401</code></Error></Response>", "application/xml")
        key = method + " " + path
        for f in fields:
            if f["name"] == "outputLocation":
                self.server.output_location = f["value"]
        hold = self.server.mode.get("hold")
        if hold and key.startswith(hold) and not self.server.held.is_set():
            # The first request of that kind waits until the test releases it: a client's worker
            # is then busy for certain.
            self.server.held.set()
            self.server.release.wait(300)
        answers = self.server.mode.get("answers", {})
        if key in answers:
            # A list is a script: one answer per request, the last one kept.
            answer = answers[key]
            if isinstance(answer, list):
                answer = answer.pop(0) if len(answer) > 1 else answer[0]
            if path.endswith("/progress") and "<progress>100</progress>" in answer:
                self.copy_mesh()
            return self.reply(200, answer, "application/xml")
        if key == "POST /file":
            count = sum(1 for f in fields if f["name"].startswith("file["))
            return self.reply(200, "<Response><Files>%s</Files></Response>" % ("<file>f</file>" * count), "application/xml")
        if key in self.PROCESSING:
            return self.reply(200, self.PROCESSING[key], "application/xml")
        return self.reply(404, "<Response><Error><code>404</code></Error></Response>", "application/xml")

    def copy_mesh(self):
        # The service's copy of a finished mesh into storage: next to the output placeholder,
        # or into the folder the mode names.
        mesh = self.server.mode.pop("copy_mesh", None)
        if not mesh:
            return
        parent = mesh.get("parent")
        if not parent:
            output = self.server.nodes.get(self.server.output_location.split("://", 1)[-1], {})
            parent = output.get("parent", "root")
        self.server.next_id += 1
        node = {"id": "mesh-%d" % self.server.next_id, "name": mesh["name"], "parent": parent, "type": "file",
                "size": int(mesh.get("size", 0))}
        self.server.nodes[node["id"]] = node

    def service(self, method, path, query, pairs):
        if not self.signature_ok(method, pairs):
            return self.reply(401, "")
        mode = self.server.mode
        uid = self.server.cfg.profile["id"]
        xml = "application/xml"
        if path == "/storage/folders/v1/user/%s/service/my/folder/@any" % uid:
            if method == "DELETE":
                if self.headers.get("x-vnt-deletemode") != "empty":
                    return self.reply(400, "<Error/>", xml)
                for key in [k for k, v in self.server.nodes.items() if v.get("trashed")]:
                    del self.server.nodes[key]
                return self.reply(200, "<Ok/>", xml)
            if query.get("filter") != "x-vnt-state='Deleted'":
                return self.reply(400, "<Error/>", xml)
            count = sum(1 for v in self.server.nodes.values() if v.get("trashed"))
            element = "<totalResults>%d</totalResults>" % count
            return self.reply(200, "<Results>%s</Results>" % (element * (2 if mode.get("trash") == "double" else 1)), xml)
        if path == "/storage/usage/v1/user/%s/service/my" % uid:
            quota = mode.get("quota", "1000000")
            used = sum(int(v.get("size", 0)) for v in self.server.nodes.values())
            return self.reply(200, "<Usage><Quota>%s</Quota><CurrentUsage>%d</CurrentUsage></Usage>" % (quota, used), xml)
        return self.reply(404, "<Error/>", xml)

    def storage(self, method, parts, query):
        nodes = self.server.nodes
        live = {k: v for k, v in nodes.items() if not v.get("trashed")}
        xml = "application/xml"
        if method == "GET" and len(parts) == 3 and parts[0] == "folders" and parts[2] == "contents":
            folder = urllib.parse.unquote(parts[1])
            if folder != "root" and folder not in live:
                return self.reply(404, "<Error/>", xml)
            if folder == "hostile":
                return self.reply(200, "<Contents><Node id='x'", xml)
            wanted = query.get("filter", "")
            items = [n for n in live.values() if n.get("parent", "root") == folder and wanted in n["name"]]
            return self.reply(200, "<Contents>%s</Contents>" % "".join(self.node_xml(n) for n in items), xml)
        if method == "GET" and len(parts) == 2 and parts[0] == "nodes":
            node = live.get(urllib.parse.unquote(parts[1]))
            return self.reply(200, self.node_xml(node), xml) if node else self.reply(404, "<Error/>", xml)
        if method == "POST" and len(parts) == 3 and parts[0] == "folders" and parts[2] == "folders":
            parent = urllib.parse.unquote(parts[1])
            name = query.get("name", "")
            if any(n.get("parent", "root") == parent and n["name"].lower() == name.lower() for n in live.values()):
                return self.reply(409, "<Error/>", xml)
            node = {"id": "folder-%d" % (len(nodes) + 1), "name": name, "parent": parent, "type": "folder"}
            nodes[node["id"]] = node
            return self.reply(201, self.node_xml(node), xml)
        if method == "POST" and len(parts) == 3 and parts[0] == "folders" and parts[2] == "files":
            parent = urllib.parse.unquote(parts[1])
            if parent != "root" and parent not in live:
                return self.reply(404, "<Error/>", xml)
            stats = self.server.stats
            with self.server.stats_lock:
                stats["active_uploads"] += 1
                stats["max_active_uploads"] = max(stats["max_active_uploads"], stats["active_uploads"])
                stats["uploads"] += 1
                failing = self.server.mode.get("upload_fail", 0) > 0
                if failing:
                    self.server.mode["upload_fail"] -= 1
            try:
                time.sleep(float(self.server.mode.get("upload_delay", 0)))
            finally:
                with self.server.stats_lock:
                    stats["active_uploads"] -= 1
            if failing:
                return self.reply(500, "<Error/>", xml)
            with self.server.stats_lock:
                self.server.next_id += 1
                unique = self.server.next_id
            node = {"id": "file-%d" % max(unique, len(nodes) + 1), "name": query.get("name", ""), "parent": parent, "type": "file",
                    "size": len(self.body), "hidden": self.headers.get("x-vnt-visibility", "")}
            self.server.contents[node["id"]] = self.body
            nodes[node["id"]] = node
            return self.reply(201, self.node_xml(node), xml)
        if len(parts) == 3 and parts[0] == "nodes" and parts[2] == "content":
            key = urllib.parse.unquote(parts[1])
            if key not in live:
                return self.reply(404, "<Error/>", xml)
            if method == "PUT":
                self.server.contents[key] = self.body
                live[key]["size"] = len(self.body)
                return self.reply(200, self.node_xml(live[key]), xml)
            data = self.server.contents.get(key, b"")
            if self.server.mode.get("download") == "truncate":
                with self.server.stats_lock:
                    self.server.stats["truncated_downloads"] += 1
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data[: len(data) // 2])
                self.wfile.flush()
                self.close_connection = True
                return
            wanted = re.fullmatch(r"bytes=(\d+)-(\d+)", self.headers.get("Range", "").strip())
            ranges = self.server.mode.get("ranges", "")
            if wanted and ranges == "cut" and int(wanted.group(1)) > 0:
                # A range after the first ends halfway, its connection closed.
                first, last = int(wanted.group(1)), min(int(wanted.group(2)), len(data) - 1)
                self.send_response(206)
                self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, len(data)))
                self.send_header("Content-Length", str(last + 1 - first))
                self.end_headers()
                self.wfile.write(memoryview(data)[first:first + (last + 1 - first) // 2])
                self.wfile.flush()
                self.close_connection = True
                return
            if wanted and ranges != "ignore":
                first, last = int(wanted.group(1)), min(int(wanted.group(2)), len(data) - 1)
                if first > last:
                    return self.reply(416, "", "application/octet-stream", {"Content-Range": "bytes */%d" % len(data)})
                with self.server.stats_lock:
                    self.server.stats["ranged_downloads"] += 1
                return self.reply(206, memoryview(data)[first:last + 1], "application/octet-stream",
                                  {"Content-Range": "bytes %d-%d/%d" % (first, last, len(data))})
            return self.reply(200, data, "application/octet-stream")
        if method == "DELETE" and len(parts) == 2 and parts[0] == "nodes":
            key = urllib.parse.unquote(parts[1])
            if key not in live:
                return self.reply(404, "<Error/>", xml)
            if query.get("trash") == "1":
                nodes[key]["trashed"] = True
            else:
                del nodes[key]
            return self.reply(200, "<Ok/>", xml)
        if method == "PUT" and len(parts) == 2 and parts[0] == "nodes":
            key = urllib.parse.unquote(parts[1])
            if key not in live or not query.get("name"):
                return self.reply(404, "<Error/>", xml)
            nodes[key]["name"] = query["name"]
            return self.reply(200, self.node_xml(nodes[key]), xml)
        return self.reply(400, "<Error/>", xml)

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    def do_PUT(self):
        self.handle_any("PUT")

    def do_DELETE(self):
        self.handle_any("DELETE")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--lifetime", type=float, default=60)
    parser.add_argument("--consumer-key", default="")
    parser.add_argument("--consumer-secret", default="")
    parser.add_argument("--token", default="")
    parser.add_argument("--token-secret", default="")
    parser.add_argument("--feedback-key", default="")
    parser.add_argument("--feedback-client", default="")
    parser.add_argument("--gallery-credential", default="")
    args = parser.parse_args()

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    # Closing waits for no handler: a client may keep its connection open to the end.
    server.block_on_close = False
    server.cfg = args
    args.profile = {"id": "user-7", "email": "ann@example.test", "username": "ann",
                    "firstname": "Ann", "lastname": "Example"}
    server.log = []
    server.callback = ""
    server.nodes = {}
    server.contents = {}
    server.mode = {}
    server.held = threading.Event()
    server.release = threading.Event()
    server.stats = {"active_uploads": 0, "max_active_uploads": 0, "uploads": 0, "upload_requests": 0, "ranged_downloads": 0,
                    "reading_uploads": 0, "truncated_downloads": 0}
    server.stats_lock = threading.Lock()
    server.next_id = 0
    server.output_location = ""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)

    # A short poll, so that the shutdown at the end takes no noticeable time.
    threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()
    done = threading.Event()

    def watch_stdin():
        sys.stdin.read()
        done.set()

    threading.Thread(target=watch_stdin, daemon=True).start()
    done.wait(args.lifetime)
    server.shutdown()
    server.server_close()


if __name__ == "__main__":
    main()
