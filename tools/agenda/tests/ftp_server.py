#!/usr/bin/python3
# A test FTP server on 127.0.0.1 port 21 (inside the test's own network
# namespace): one user with a password and an anonymous user, each with a
# home folder of its own. Prints "ready" once it listens.
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

user, password, user_home, anonymous_home = sys.argv[1:5]
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, user_home, perm="elradfmwMT")
authorizer.add_anonymous(anonymous_home, perm="elradfmwMT")
handler = FTPHandler
handler.authorizer = authorizer
handler.passive_ports = range(40000, 40100)
server = FTPServer(("127.0.0.1", 21), handler)
print("ready", flush=True)
server.serve_forever()
