#!/usr/bin/env bash
# Position sharing by multicast, broadcast and unicast inside network namespaces this
# script makes (no link or route to the host's interfaces) and removes on exit.
# usage: udp_namespaces.sh TEST_BINARY SOURCE_DIR
set -u
bin=$1 src=$2
if [ "$(id -u)" != 0 ] || ! command -v ip >/dev/null; then
  echo "SKIP: network namespaces need root and iproute2"; exit 0
fi
tag=ovx$$
M=${tag}m A=${tag}a B=${tag}b
work=$(mktemp -d)
cleanup() {
  for n in "$M" "$A" "$B"; do ip netns del "$n" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
if ! ip netns add "$M" 2>/dev/null; then
  echo "SKIP: cannot create network namespaces here"; exit 0
fi
port=35017
expected=$(python3 -c "print(('0005\t073°30\'00.0\"Зх\t45°30\'00.0\"Пн\tBase' + ' '*16 + '\t00:00:00\t').encode('cp1251').hex())")
fail=0

# Starts the peer in namespace $1 and waits until it listens.
peer() {
  local ns=$1 out=$2; shift 2
  rm -f "$out" "$out.ready"
  ip netns exec "$ns" python3 "$src/live/tests/udp_peer.py" "$@" "$out" "${REPLY_TO:--}" &
  for _ in $(seq 50); do [ -f "$out.ready" ] && return 0; sleep 0.1; done
  echo "peer did not start"; return 1
}
check() {
  local name=$1 out=$2
  if [ "$(cat "$out" 2>/dev/null)" = "$expected" ]; then echo "ok: $name"; else echo "FAIL: $name: peer got '$(cat "$out" 2>/dev/null)'"; fail=1; fi
}

# Multicast: only lo, with a route for the groups.
ip -n "$M" link set lo up
ip -n "$M" route add 224.0.0.0/4 dev lo src 127.0.0.1
REPLY_TO=231.31.31.31 peer "$M" "$work/m" 231.31.31.31 "$port" || fail=1
if command -v tshark >/dev/null; then
  ip netns exec "$M" tshark -i lo -c 1 -f "udp and dst host 231.31.31.31 and src port $port" -T fields -e ip.ttl >"$work/ttl" 2>/dev/null &
  sleep 2
fi
OVX_UDP_NETNS=multicast OVX_UDP_PORT=$port ip netns exec "$M" "$bin" --gtest_filter='UdpShare.NamespaceSends' || fail=1
wait
check multicast "$work/m"
if [ -f "$work/ttl" ]; then
  [ "$(head -1 "$work/ttl")" = 3 ] && echo "ok: ttl" || { echo "FAIL: ttl '$(cat "$work/ttl")'"; fail=1; }
fi

# Broadcast and unicast: two namespaces joined by a veth pair.
ip netns add "$A" && ip netns add "$B"
ip link add "${tag}va" netns "$A" type veth peer name "${tag}vb" netns "$B"
ip -n "$A" addr add 10.200.0.1/24 brd 10.200.0.255 dev "${tag}va"
ip -n "$B" addr add 10.200.0.2/24 brd 10.200.0.255 dev "${tag}vb"
for n in "$A" "$B"; do ip -n "$n" link set lo up; done
ip -n "$A" link set "${tag}va" up
ip -n "$B" link set "${tag}vb" up
for mode in broadcast unicast; do
  REPLY_TO=- peer "$B" "$work/$mode" - "$port" || fail=1
  OVX_UDP_NETNS=$mode OVX_UDP_PORT=$port ip netns exec "$A" "$bin" --gtest_filter='UdpShare.NamespaceSends' || fail=1
  wait
  check "$mode" "$work/$mode"
done
exit $fail
