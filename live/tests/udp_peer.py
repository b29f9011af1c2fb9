#!/usr/bin/env python3
"""A position-sharing peer for the namespace tests: receives one datagram on PORT
(joining GROUP unless it is "-"), writes its bytes in hex to OUT, and, unless REPLY
is "-", answers with a datagram for unit 7 sent to REPLY:PORT."""
import socket, struct, sys

group, port, out, reply = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
s.bind(('', port))
if group != '-':
    s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                 struct.pack('4s4s', socket.inet_aton(group), socket.inet_aton('0.0.0.0')))
s.settimeout(20)
open(out + '.ready', 'w').close()
data, sender = s.recvfrom(2048)
with open(out, 'w') as f:
    f.write(data.hex())
if reply != '-':
    d = ('0007\t010°00\'00.0"Сх\t50°00\'00.0"Пн\tPeer' + ' ' * 16 + '\t00:00:00\t').encode('cp1251')
    s.sendto(d, (reply, port))
