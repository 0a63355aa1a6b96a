! Format oracle: prints every case of fio_cases.txt (argument 1) with the
! Fortran runtime, each after a line "#<case number>"; a failed write adds
! "#!". The record I/O tests compare the layer's output with this.
program fio_oracle
  implicit none
  character(len=2048) :: line, vals, fmt, tok
  character(len=64) :: kinds, shape
  character(len=256) :: sa(40)
  integer :: sl(40), ia(40), ni, nr, nd, nl, ns, k, p, q, j, ios, u, ncase
  real :: ra(40)
  double precision :: da(40)
  logical :: la(40)
  character(len=512) :: path

  call get_command_argument(1, path)
  open(newunit=u, file=trim(path), status='old', action='read')
  ncase = 0
  do
    read(u, '(a)', iostat=ios) line
    if (ios /= 0) exit
    ncase = ncase + 1
    p = index(line, '|')
    kinds = line(1:p-1)
    line = line(p+1:)
    q = index(line, '|')
    vals = line(1:q-1)
    fmt = line(q+1:)
    ni = 0; nr = 0; nd = 0; nl = 0; ns = 0
    do k = 1, len_trim(kinds)
      q = index(vals, '~')
      if (q == 0) then
        tok = vals
        vals = ''
      else
        tok = vals(1:q-1)
        vals = vals(q+1:)
      end if
      select case (kinds(k:k))
      case ('i')
        ni = ni + 1; read(tok, *) ia(ni)
      case ('r')
        nr = nr + 1; read(tok, *) ra(nr)
      case ('d')
        nd = nd + 1; read(tok, *) da(nd)
      case ('l')
        nl = nl + 1; la(nl) = tok(1:1) == 'T'
      case ('s')
        ns = ns + 1; sa(ns) = tok; sl(ns) = len_trim(tok)
      end select
    end do
    ! The shape: kinds with runs collapsed ("iddd" -> "id").
    shape = ''
    j = 0
    do k = 1, len_trim(kinds)
      if (j == 0) then
        j = 1; shape(1:1) = kinds(k:k)
      else if (kinds(k:k) /= shape(j:j)) then
        j = j + 1; shape(j:j) = kinds(k:k)
      end if
    end do
    if (kinds == 'dsdsd') shape = 'dsdsd'
    if (kinds == 'sisli') shape = 'sisli'
    write(*, '(a,i0)') '#', ncase
    ios = 0
    if (trim(fmt) == '*') then
      select case (trim(shape))
      case ('i'); write(*, *, iostat=ios) ia(1:ni)
      case ('r'); write(*, *, iostat=ios) ra(1:nr)
      case ('d'); write(*, *, iostat=ios) da(1:nd)
      case ('l'); write(*, *, iostat=ios) la(1:nl)
      case ('s'); write(*, *, iostat=ios) (sa(j)(1:sl(j)), j = 1, ns)
      case ('si'); write(*, *, iostat=ios) (sa(j)(1:sl(j)), j = 1, ns), ia(1:ni)
      case ('sisli'); write(*, *, iostat=ios) sa(1)(1:sl(1)), ia(1), sa(2)(1:sl(2)), la(1), ia(2)
      case default; ios = 1
      end select
    else
      select case (trim(shape))
      case (''); write(*, fmt, iostat=ios)
      case ('i'); write(*, fmt, iostat=ios) ia(1:ni)
      case ('r'); write(*, fmt, iostat=ios) ra(1:nr)
      case ('d'); write(*, fmt, iostat=ios) da(1:nd)
      case ('l'); write(*, fmt, iostat=ios) la(1:nl)
      case ('s'); write(*, fmt, iostat=ios) (sa(j)(1:sl(j)), j = 1, ns)
      case ('di'); write(*, fmt, iostat=ios) da(1:nd), ia(1:ni)
      case ('dli'); write(*, fmt, iostat=ios) da(1:nd), la(1:nl), ia(1:ni)
      case ('id'); write(*, fmt, iostat=ios) ia(1:ni), da(1:nd)
      case ('is'); write(*, fmt, iostat=ios) ia(1:ni), (sa(j)(1:sl(j)), j = 1, ns)
      case ('sd'); write(*, fmt, iostat=ios) (sa(j)(1:sl(j)), j = 1, ns), da(1:nd)
      case ('si'); write(*, fmt, iostat=ios) (sa(j)(1:sl(j)), j = 1, ns), ia(1:ni)
      case ('sid'); write(*, fmt, iostat=ios) (sa(j)(1:sl(j)), j = 1, ns), ia(1:ni), da(1:nd)
      case ('dsdsd'); write(*, fmt, iostat=ios) da(1), sa(1)(1:sl(1)), da(2), sa(2)(1:sl(2)), da(3)
      case default; ios = 1
      end select
    end if
    if (ios /= 0) write(*, '(a)') '#!'
  end do
end program fio_oracle
